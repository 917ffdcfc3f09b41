#pragma once
// The decoder: from the fetch window of one instruction to the row of its
// mnemonic, or to no line, and the characters of its bytes. What a code
// group is as a first byte comes from one constant table, made when the
// program is compiled from the rows of the instruction tables; the second
// byte then picks the row where the first byte leaves it open. Nothing here
// knows of lines, files or counters.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "disasm/fetch.h"
#include "disasm/prefix0412_table.h"
#include "disasm/prefix04_table.h"
#include "disasm/group1315_table.h"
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

// What follows the address column on the line of a single-byte
// instruction: characters, code group, four blanks, mnemonic, line end.
using SingleByteLine = Text<40>;

// A code group as a first byte: kept small, sixteen bytes, so that the
// entries a program uses stay in the processor's nearest cache.
struct CodeEntry {
  const Row* row = nullptr;  // for Kind::own_row and Kind::whole_row, and every single byte
  // For a single byte whose entry is its whole code group: its line after
  // the address column, in single_byte_lines; else the empty line 0.
  std::uint16_t line = 0;
  bool single_byte = false;
  Kind kind = Kind::no_line;
  // The character of the byte (charset.h), one or two bytes of UTF-8.
  std::uint8_t simvol_size = 1;
  char simvol_bytes[2] = {'.', '\0'};

  constexpr CodeEntry() = default;
  constexpr CodeEntry(bool single, Kind k, const Row* r = nullptr) : row(r), single_byte(single), kind(k) {}
  constexpr std::string_view simvol() const { return {simvol_bytes, simvol_size}; }
};

// The entries: one for each four-digit code group 0000-9999, then one for
// each two-digit high tetrad 00-99 followed by anything that is not a low
// tetrad of two digits (a group cut short at the end of the digit string),
// then one for every other text.
inline constexpr std::size_t kHighOnly = 10000;
inline constexpr std::size_t kNoGroup = kHighOnly + 100;
extern const std::array<CodeEntry, kNoGroup + 1> code_table;

// The lines of the single-byte code groups, which are a tenth of all; the
// first is empty. There is room for the groups of every high tetrad a byte
// can have, "00" to "15".
inline constexpr std::size_t kSingleByteLineRoom = 1 + 16 * 100;
extern const std::array<SingleByteLine, kSingleByteLineRoom> single_byte_lines;

// The index in code_table of a code group as it stands in the fetch window.
// Performance-critical: runs twice per instruction.
inline std::size_t code_index(std::string_view group) {
  const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); };
  if (group.size() == 4) {
    std::uint32_t w;
    std::memcpy(&w, group.data(), 4);
    // All four are digits, checked at once: no byte borrows when "0" is
    // taken from it, and none reaches 0x80 when 0x76 more is added to it.
    const std::uint32_t d = w - 0x30303030u;
    if (((w | d | (d + 0x76767676u)) & 0x80808080u) == 0)
      return 1000 * digit(group[0]) + 100 * digit(group[1]) + 10 * digit(group[2]) + digit(group[3]);
  }
  if (group.size() < 2 || digit(group[0]) > 9 || digit(group[1]) > 9) return kNoGroup;
  return kHighOnly + 10 * digit(group[0]) + digit(group[1]);
}

// True when the code group `command1` makes a single-byte instruction as
// its first byte: the decode loop then steps one byte, else two.
inline bool is_single_byte(std::string_view command1) { return code_table[code_index(command1)].single_byte; }

// The second character of a single-byte line: there is no second byte.
inline constexpr std::string_view kSingleByteSimvol2 = ".";

struct Decoded {
  bool single_byte = false;
  const Row* row = nullptr;       // null: the instruction gets no line
  std::string_view simvol1, simvol2;  // the character column
  const SingleByteLine* line = nullptr;  // a single byte's line after the address column, when its entry has one
};

namespace decode_detail {

// True when the tetrads have the values that the computed fields of `row`
// need: the high tetrad for a bit number or a short target, both for the
// byte value of a forward or backward target.
inline bool has_values(const Row& row, std::string_view B2, std::string_view A2) {
  if (row.values == 0) return true;
  if (tetrad_value(B2) < 0) return false;
  return row.values != Row::kBothValues || tetrad_value(A2) >= 0;
}

// The row of a two-byte instruction whose first byte is `first`, from the
// tetrads of its second byte as they stand (short or empty at the end of
// the digit string). The one place that decides on "Unsupported command".
inline const Row* two_byte_row(const CodeEntry& first, std::string_view B2, std::string_view A2) {
  const Row* row = nullptr;
  switch (first.kind) {
    case Kind::no_line:
      return nullptr;
    case Kind::unsupported:
      return &cells::U;
    case Kind::own_row:
      row = first.row;
      break;
    case Kind::whole_row:
      if (B2.empty() || A2.empty()) return &cells::U;
      row = first.row;
      break;
    case Kind::by_0412: {
      if (!is_tetrad(B2)) return nullptr;
      const Row& special = indirect0412[tetrad_index(B2)];
      if (!special.empty()) return &special;  // the register is copied as it stands
      if (!is_tetrad(A2)) return nullptr;
      return &mnemocoddualbyte[tetrad_index(B2)][tetrad_index(A2)];
    }
    case Kind::by_0413:
      if (!is_tetrad(B2)) return &cells::U;
      row = &mnemocoddualbyte0413[tetrad_index(B2)];
      break;
    case Kind::bit_test: {
      const int b = tetrad_value(B2);
      if (b < 0 || A2.empty()) return &cells::U;
      row = &bit_test1415[b < 8 ? 0 : 1];
      break;
    }
  }
  // A target or a bit number of a tetrad without a value.
  return has_values(*row, B2, A2) ? row : &cells::U;
}

// Where the second byte is a whole code group of two tetrads "00" to "15",
// as it almost always is, the row of a two-byte instruction is looked up
// without a branch on the kind of its first byte: from a list of rows by
// the kind, at the place (B2 * 16 + A2) >> shift & mask. A kind whose row
// the second byte does not pick has a list of one row; a first byte with
// a row of its own is its own list. The lists say what two_byte_row()
// says for such a second byte, where every computed field has its values.
struct RowsByPair {
  const Row* const* rows;  // null: the first byte's own row
  std::uint8_t shift, mask;
};
inline constexpr const Row* kNoRow[1] = {nullptr};
inline constexpr const Row* kUnsupportedRow[1] = {&cells::U};
inline constexpr std::array<const Row*, 256> kRows0412 = [] {
  std::array<const Row*, 256> r{};
  for (std::size_t b = 0; b < 16; ++b)
    for (std::size_t a = 0; a < 16; ++a)
      r[16 * b + a] = indirect0412[b].empty() ? &mnemocoddualbyte[b][a] : &indirect0412[b];
  return r;
}();
inline constexpr std::array<const Row*, 16> kRows0413 = [] {
  std::array<const Row*, 16> r{};
  for (std::size_t b = 0; b < 16; ++b) r[b] = &mnemocoddualbyte0413[b];
  return r;
}();
inline constexpr const Row* kRows1415[2] = {&bit_test1415[0], &bit_test1415[1]};  // B2 below 8, and from 8 on
inline constexpr RowsByPair kRowsByPair[] = {
    {kNoRow, 0, 0},              // Kind::no_line
    {kUnsupportedRow, 0, 0},     // Kind::unsupported
    {nullptr, 0, 0},             // Kind::own_row
    {nullptr, 0, 0},             // Kind::whole_row
    {kRows0412.data(), 0, 255},  // Kind::by_0412: both tetrads
    {kRows0413.data(), 4, 15},   // Kind::by_0413: the high tetrad
    {kRows1415, 7, 1},           // Kind::bit_test: the high tetrad from 8 on
};
static_assert(std::size(kRowsByPair) == static_cast<std::size_t>(Kind::bit_test) + 1);

inline const Row* row_by_pair(const CodeEntry& first, unsigned pair) {
  const RowsByPair& by = kRowsByPair[static_cast<std::size_t>(first.kind)];
  const Row* const* rows = by.rows != nullptr ? by.rows : &first.row;
  return rows[(pair >> by.shift) & by.mask];
}

}  // namespace decode_detail

// Decodes the instruction in the fetch window `f`. This is the one decoder:
// the decode loop, the tests and the fuzzers all call it.
// Performance-critical: runs once per instruction of the program.
[[gnu::always_inline]] inline Decoded decode(const Fetch& f) {
  const CodeEntry& first = code_table[code_index(f.command1)];
  if (first.single_byte) return {true, first.row, first.simvol(), kSingleByteSimvol2, &single_byte_lines[first.line]};
  const std::size_t code2 = code_index(f.command2);
  const CodeEntry& second = code_table[code2];
  // A group cut short has an index from kHighOnly on: its "B2" is 100 or more.
  const auto B2 = static_cast<unsigned>(code2 / 100), A2 = static_cast<unsigned>(code2 % 100);
  const Row* row = B2 < 16 && A2 < 16 ? decode_detail::row_by_pair(first, 16 * B2 + A2)
                                      : decode_detail::two_byte_row(first, f.B2, f.A2);
  return {false, row, first.simvol(), second.simvol()};
}

}  // namespace irga5::disasm
