#include "disasm/code_cache.h"

#include <cstring>

#include "disasm/charset.h"

namespace irga5::disasm {

void CodeTable::fill(int code, CodeInfo& ci) {
  char digits[4];
  for (int k = 3, v = code; k >= 0; --k, v /= 10) digits[k] = static_cast<char>('0' + v % 10);
  const std::string_view group(digits, 4);
  ci.first = dispatch(group.substr(0, 2), group.substr(2, 2));
  const std::string_view ch = simvol(group);
  ci.simvol_size = static_cast<std::uint8_t>(ch.size());
  std::memcpy(ci.simvol_bytes, ch.data(), ch.size());
  if (ci.first.single_byte) ci.single_row = row_of(ci.first, {}, {});
  // The own row stands in with a field that takes the values of both
  // tetrads: whatever a first byte's own row computes, four digits have
  // the values for it.
  for (std::size_t pick = 0; pick < kPicks; ++pick)
    ci.after[pick] = row_of({false, static_cast<Pick>(pick), &CodeInfo::kOwnRow}, group.substr(0, 2), group.substr(2, 2));
  ci.known = true;
}

CodeTable& code_table() {
  thread_local CodeTable table;
  return table;
}

}  // namespace irga5::disasm
