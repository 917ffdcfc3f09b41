#pragma once
// The decoder: from the fetch window of one instruction to the row of its
// mnemonic, or to no line, and the characters of its bytes. What a code
// group is as a first byte comes from one constant table, made when the
// program is compiled from the rows of the instruction tables; the second
// byte then picks the row where the first byte leaves it open. Nothing here
// knows of lines, files or counters.

#include <array>
#include <cstdint>
#include <string_view>

#include "disasm/fetch.h"
#include "disasm/row.h"

namespace irga5::disasm {

// What a code group is as the first byte of an instruction.
enum class Kind : std::uint8_t {
  no_line,      // no group claims it: no line, and the next byte goes with it
  unsupported,  // a code of a group that has no instruction
  own_row,      // its own row, the second byte's tetrads copied as they stand
  whole_row,    // its own row, which needs both tetrads of the second byte
  by_0412,      // "0412": a register-indirect special, the fixed table or no line
  by_0413,      // "0413": the row named by the high tetrad of the second byte
  bit_test,     // "1415": BBIC or BBIS by the high tetrad of the second byte
};

struct CodeEntry {
  bool single_byte = false;
  Kind kind = Kind::no_line;
  const Row* row = nullptr;     // for Kind::own_row and Kind::whole_row, and every single byte
  std::string_view simvol = ".";  // the character of the byte (charset.h)
};

// The entries: one for each four-digit code group 0000-9999, then one for
// each two-digit high tetrad 00-99 followed by anything that is not a low
// tetrad of two digits (a group cut short at the end of the digit string),
// then one for every other text.
inline constexpr std::size_t kHighOnly = 10000;
inline constexpr std::size_t kNoGroup = kHighOnly + 100;
extern const std::array<CodeEntry, kNoGroup + 1> code_table;

// The index in code_table of a code group as it stands in the fetch window.
// Performance-critical: runs twice per instruction.
constexpr std::size_t code_index(std::string_view group) {
  const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); };
  if (group.size() < 2 || digit(group[0]) > 9 || digit(group[1]) > 9) return kNoGroup;
  const std::size_t high = 10 * digit(group[0]) + digit(group[1]);
  if (group.size() != 4 || digit(group[2]) > 9 || digit(group[3]) > 9) return kHighOnly + high;
  return 100 * high + 10 * digit(group[2]) + digit(group[3]);
}

struct Decoded {
  bool single_byte = false;
  const Row* row = nullptr;       // null: the instruction gets no line
  std::string_view simvol1, simvol2;  // the character column
};

// Decodes the instruction in the fetch window `f`. This is the one decoder:
// the decode loop, the tests and the fuzzers all call it.
// Performance-critical: runs once per instruction of the program.
Decoded decode(const Fetch& f);

}  // namespace irga5::disasm
