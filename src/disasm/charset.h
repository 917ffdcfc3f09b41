#pragma once
// The character column: which character of the machine's text code a byte
// stands for. Text stored in a program can so be read in the listing.

#include <string_view>

#include "disasm/charset_table.h"

namespace irga5::disasm {

// The character (UTF-8) of the code group whose tetrads are the two-digit
// numbers `high` and `low`: only high tetrads "02" to "07" with a low tetrad
// "00" to "15" show one, every other byte shows ".". The code table of the
// decoder (decode.h) holds it for every code group; a group cut short shows
// ".".
constexpr std::string_view simvol(unsigned high, unsigned low) {
  if (high < 2 || high > 7 || low > 15) return ".";
  return tabsimvol[high - 2][low];
}

}  // namespace irga5::disasm
