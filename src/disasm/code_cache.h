#pragma once
// What the decode loop looks up once per code group and then keeps: for
// each of the 10000 four-digit code groups, its character, what the
// decoder makes of it as a first byte, and the rows that the first bytes
// chosen by their second byte find with it. Filled as code groups come up,
// from the decoder and the character table themselves; one table per
// thread.
// Performance-critical: looked up for every instruction of a program.

#include <array>
#include <cstdint>
#include <string_view>

#include "disasm/decode.h"

namespace irga5::disasm {

static_assert(static_cast<int>(Pick::prefix0413) == static_cast<int>(Pick::prefix0412) + 1 &&
              static_cast<int>(Pick::bit_test) == static_cast<int>(Pick::prefix0412) + 2);

struct alignas(64) CodeInfo {
  bool known = false;
  std::uint8_t simvol_size = 0;
  char simvol_bytes[2] = {};
  FirstByte first;
  // As a first byte whose row does not depend on the second byte (as long
  // as that is four digits): the row that row_of() finds.
  const Row* own = nullptr;
  // As the second byte after "0412", after "0413" and after the bit test
  // "1415": the row that row_of() finds.
  std::array<const Row*, 3> after{};

  std::string_view simvol() const { return {simvol_bytes, simvol_size}; }

  // The row of the instruction with this first byte and `second` as its
  // second byte.
  const Row* row_with(const CodeInfo& second) const {
    const auto pick = static_cast<std::size_t>(first.pick);
    constexpr auto by_second = static_cast<std::size_t>(Pick::prefix0412);
    // Either way as often: a choice without a jump.
    return __builtin_expect_with_probability(pick >= by_second, 1, 0.5) ? second.after[pick - by_second] : own;
  }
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
