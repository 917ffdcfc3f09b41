/*
 * Turns a four-digit code group into its printable text, with "." for every group the table does
 * not cover.
 */
#include "disasm/charset.h"

#include "disasm/fetch.h"
#include "disasm/tables.h"

namespace irga5::disasm {

bool shows_character(std::string_view high_tetrad) {
  return one_of(high_tetrad, {"02", "03", "04", "05", "06", "07"});
}

std::string_view simvol(std::string_view code_group) {
  if (code_group.size() != 4) return ".";
  const std::string_view high = code_group.substr(0, 2);
  const std::string_view low = code_group.substr(2, 2);
  if (!shows_character(high) || !is_tetrad(low)) return ".";
  // Rows start at high tetrad "02": "0401" reads row 2, column 1, "A".
  return tabsimvol[tetrad_index(high) - 2][tetrad_index(low)];
}

}  // namespace irga5::disasm
