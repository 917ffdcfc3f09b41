#pragma once
// The dispatch of the decode loop: which group of instructions a first byte
// belongs to. The rows are the machine's, tried in its order.

#include <cstdint>
#include <string_view>

#include "disasm/fetch.h"

namespace irga5::disasm {

// The group of instructions a first byte belongs to: the rows of the
// machine's dispatch.
enum class Group : std::uint8_t {
  single_byte,
  prefix0400,
  prefix0412,
  prefix0413,
  prefix041415,
  group0911,
  group1315,
  none,  // no group claims it: no line, and the next byte goes with it
};

// The group of the first byte with the tetrads B1 and A1. The rows are tried
// from the top and the first that holds decides; everything is compared as
// text.
Group dispatch(std::string_view B1, std::string_view A1);

// The mnemonic of a two-byte instruction of group `g`; false when it gets
// no line.
bool decode_two_byte(Group g, const Fetch& f, Mnemonic& out);

// The character column of one byte: its character when the high tetrad is
// one of "02" to "07", otherwise ".".
std::string_view simvol(std::string_view code_group, std::string_view high_tetrad);

}  // namespace irga5::disasm
