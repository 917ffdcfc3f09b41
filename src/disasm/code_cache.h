#pragma once
// What the decode loop looks up once per code group and then keeps: for
// each of the 10000 four-digit code groups, its character, what the
// dispatch makes of it as a first byte, and the row that each kind of
// first byte finds with it as the second byte. Filled as code groups come
// up, from the decoder and the character table themselves; one table per
// thread.
// Performance-critical: looked up for every instruction of a program.

#include <array>
#include <cstdint>
#include <string_view>

#include "disasm/decode.h"

namespace irga5::disasm {

struct CodeInfo {
  bool known = false;
  std::uint8_t simvol_size = 0;
  char simvol_bytes[2] = {};
  FirstByte first;
  // The row of a single-byte instruction with this first byte.
  const Row* single_row = nullptr;
  // By the Pick of the first byte: the row that row_of() finds with this
  // code group as the second byte; kOwnRow where that is the first byte's
  // own row.
  std::array<const Row*, kPicks> after{};

  std::string_view simvol() const { return {simvol_bytes, simvol_size}; }
  const Row* row_after(const FirstByte& f) const {
    const Row* row = after[static_cast<std::size_t>(f.pick)];
    // Either way as often: a choice without a jump.
    return __builtin_expect_with_probability(row == &kOwnRow, 1, 0.5) ? f.row : row;
  }

  // Stands for the first byte's own row while the table is filled.
  static constexpr Row kOwnRow = Row("", Field::none, "", Field::none, "", Field::forward);
};

class CodeTable {
 public:
  // The entry of the code group with the digits of `code` (0 to 9999).
  const CodeInfo& get(int code) {
    CodeInfo& ci = code_[static_cast<std::size_t>(code)];
    if (!ci.known) fill(code, ci);
    return ci;
  }

 private:
  static void fill(int code, CodeInfo& ci);
  std::array<CodeInfo, 10000> code_{};
};

// The table of this thread.
CodeTable& code_table();

// The index 0-9999 of a code group of four ASCII digits, or -1 for any
// other text.
inline int code_index(std::string_view group) {
  if (group.size() != 4) return -1;
  int v = 0;
  for (char ch : group) {
    const unsigned d = static_cast<unsigned char>(ch) - static_cast<unsigned>('0');
    if (d > 9) return -1;
    v = v * 10 + static_cast<int>(d);
  }
  return v;
}

}  // namespace irga5::disasm
