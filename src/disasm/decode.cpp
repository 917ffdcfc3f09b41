#include "disasm/decode.h"

#include "disasm/charset.h"
#include "disasm/render.h"
#include "disasm/tables.h"

namespace irga5::disasm {
namespace {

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
    if (!in_range(A1)) return {true, Kind::unsupported, &cells::U};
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

struct CodeTables {
  std::array<CodeEntry, kNoGroup + 1> codes{};
  std::array<SingleByteLine, kSingleByteLineRoom> lines{};
};

constexpr CodeTables make_code_tables() {
  CodeTables t;
  std::uint16_t lines = 1;
  for (unsigned code = 0; code < kHighOnly; ++code) {
    CodeEntry& e = t.codes[code];
    e = first_byte(code / 100, code % 100);
    const std::string_view c = simvol(code / 100, code % 100);
    if (c.size() > sizeof e.simvol_bytes) throw "character wider than its column";
    e.simvol_size = static_cast<std::uint8_t>(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) e.simvol_bytes[i] = c[i];
    if (e.single_byte) {
      const char group[4] = {char('0' + code / 1000), char('0' + code / 100 % 10), char('0' + code / 10 % 10),
                             char('0' + code % 10)};
      if (lines == kSingleByteLineRoom) throw "more single-byte lines than their table holds";
      e.line = lines;
      t.lines[lines++] = single_byte_line(e.simvol(), kSingleByteSimvol2, std::string_view(group, 4), *e.row);
    }
  }
  for (unsigned high = 0; high < 100; ++high) t.codes[kHighOnly + high] = first_byte(high, kNotTetrad);
  return t;
}

// A single byte has no second byte to take fields from.
constexpr bool single_bytes_are_plain(const std::array<CodeEntry, kNoGroup + 1>& table) {
  for (const CodeEntry& e : table)
    if (e.single_byte && !e.row->plain) return false;
  return true;
}

constexpr CodeTables kCodeTables = make_code_tables();

}  // namespace

constexpr std::array<CodeEntry, kNoGroup + 1> code_table = kCodeTables.codes;
constexpr std::array<SingleByteLine, kSingleByteLineRoom> single_byte_lines = kCodeTables.lines;
static_assert(single_bytes_are_plain(code_table));

}  // namespace irga5::disasm
