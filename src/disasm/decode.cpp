#include "disasm/decode.h"

#include "disasm/charset.h"
#include "disasm/tables.h"

namespace irga5::disasm {
namespace {

constexpr Row kUnsupportedRow = Row(kUnsupported);

// The tetrads of a code group as two-digit numbers: "09" is 9, "16" is 16.
// A low tetrad of kNotTetrad stands for anything that is not two digits (a
// group cut short). The tetrads are kept as numbers only here, where the
// table is made: "09" and "9" never meet, since a tetrad of one digit is
// never a two-digit number.
constexpr unsigned kNotTetrad = 100;

constexpr bool in_range(unsigned tetrad) { return tetrad <= 15; }

// True for the high tetrads of the single-byte instructions: "00" to "03",
// "05" to "08" and "12".
constexpr bool is_single_byte(unsigned B1) { return B1 <= 3 || (B1 >= 5 && B1 <= 8) || B1 == 12; }

// What the tetrads B1 and A1 of a first byte make of it, tried in the
// machine's order.
constexpr CodeEntry first_byte(unsigned B1, unsigned A1) {
  if (is_single_byte(B1)) {
    if (!in_range(A1)) return {true, Kind::unsupported, &kUnsupportedRow};
    return {true, Kind::own_row, &mnemocododnobyte[B1][A1]};
  }
  if (B1 == 4 && in_range(A1)) {
    if (A1 <= 11) return {false, Kind::own_row, &mnemocoddualbyte0400[A1]};
    if (A1 == 12) return {false, Kind::by_0412};
    if (A1 == 13) return {false, Kind::by_0413};
    return {false, Kind::own_row, &mnemocoddualbyte041415[A1 - 14]};
  }
  if (B1 >= 9 && B1 <= 11 && in_range(A1)) return {false, Kind::whole_row, &mnemocoddualbyte0911[B1 - 9][A1]};
  if (B1 >= 13 && B1 <= 15) {
    if (!in_range(A1)) return {false, Kind::unsupported};
    if (B1 == 14 && A1 == 15) return {false, Kind::bit_test};
    return {false, Kind::whole_row, &mnemocoddualbyte1315[B1 - 13][A1]};
  }
  return {};  // no group claims it
}

constexpr std::array<CodeEntry, kNoGroup + 1> make_code_table() {
  std::array<CodeEntry, kNoGroup + 1> table{};
  for (unsigned code = 0; code < kHighOnly; ++code) {
    table[code] = first_byte(code / 100, code % 100);
    table[code].simvol = simvol(code / 100, code % 100);
  }
  for (unsigned high = 0; high < 100; ++high) table[kHighOnly + high] = first_byte(high, kNotTetrad);
  return table;
}

// A single byte has no second byte to take fields from.
constexpr bool single_bytes_are_plain(const std::array<CodeEntry, kNoGroup + 1>& table) {
  for (const CodeEntry& e : table)
    if (e.single_byte && !e.row->plain) return false;
  return true;
}

// True when the tetrads have the values that the computed fields of `row`
// need: the high tetrad for a bit number or a short target, both for the
// byte value of a forward or backward target.
bool has_values(const Row& row, std::string_view B2, std::string_view A2) {
  if (row.values == 0) return true;
  if (tetrad_value(B2) < 0) return false;
  return row.values != Row::kBothValues || tetrad_value(A2) >= 0;
}

// The row of a two-byte instruction whose first byte is `first`, from the
// tetrads of its second byte as they stand (short or empty at the end of
// the digit string). The one place that decides on "Unsupported command".
const Row* two_byte_row(const CodeEntry& first, std::string_view B2, std::string_view A2) {
  const Row* row = nullptr;
  switch (first.kind) {
    case Kind::no_line:
      return nullptr;
    case Kind::unsupported:
      return &kUnsupportedRow;
    case Kind::own_row:
      row = first.row;
      break;
    case Kind::whole_row:
      if (B2.empty() || A2.empty()) return &kUnsupportedRow;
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
      if (!is_tetrad(B2)) return &kUnsupportedRow;
      row = &mnemocoddualbyte0413[tetrad_index(B2)];
      break;
    case Kind::bit_test: {
      const int b = tetrad_value(B2);
      if (b < 0 || A2.empty()) return &kUnsupportedRow;
      row = &bit_test1415[b < 8 ? 0 : 1];
      break;
    }
  }
  // A target or a bit number of a tetrad without a value.
  return has_values(*row, B2, A2) ? row : &kUnsupportedRow;
}

}  // namespace

constexpr std::array<CodeEntry, kNoGroup + 1> code_table = make_code_table();
static_assert(single_bytes_are_plain(code_table));

Decoded decode(const Fetch& f) {
  const CodeEntry& first = code_table[code_index(f.command1)];
  if (first.single_byte) return {true, first.row, first.simvol, "."};
  const CodeEntry& second = code_table[code_index(f.command2)];
  return {false, two_byte_row(first, f.B2, f.A2), first.simvol, second.simvol};
}

}  // namespace irga5::disasm
