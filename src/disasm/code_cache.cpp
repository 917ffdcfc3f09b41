/*
 * Fills a code group's entry on its first lookup, from the decoder and the character table.
 */
#include "disasm/code_cache.h"

#include <cstring>

#include "disasm/charset.h"

namespace irga5::disasm {

void CodeTable::fill(int code, CodeInfo& ci) {
  char digits[4];
  // Digits come off from the right, so leading zeros stay: 412 gives "0412".
  for (int k = 3, v = code; k >= 0; --k, v /= 10) digits[k] = static_cast<char>('0' + v % 10);
  const std::string_view group(digits, 4);
  ci.first = dispatch(group.substr(0, 2), group.substr(2, 2));
  const std::string_view ch = simvol(group);
  ci.simvol_size = static_cast<std::uint8_t>(ch.size());
  std::memcpy(ci.simvol_bytes, ch.data(), ch.size());
  // Four digits of any value stand for every complete second byte here.
  ci.own = row_of(ci.first, "00", "00");
  const std::string_view B2 = group.substr(0, 2), A2 = group.substr(2, 2);
  // Here the group is the second byte; row_with() indexes these by pick - prefix0412, so their
  // order must follow Pick.
  ci.after = {row_of({false, Pick::prefix0412}, B2, A2), row_of({false, Pick::prefix0413}, B2, A2),
              row_of({false, Pick::bit_test}, B2, A2)};
  ci.known = true;
}

CodeTable& code_table() {
  // Each thread fills its own table, so get() needs no lock.
  thread_local CodeTable table;
  return table;
}

}  // namespace irga5::disasm
