// Register groups 09 to 11: first bytes "0900" to "1115".
#include "disasm/groups.h"
#include "disasm/tables.h"

namespace irga5::disasm {

const Row* group0911_row(std::string_view command1) {
  if (command1.size() != 4) return nullptr;
  const std::string_view high = command1.substr(0, 2), low = command1.substr(2);
  if (!one_of(high, {"09", "10", "11"}) || !is_tetrad(low)) return nullptr;
  return &mnemocoddualbyte0911[static_cast<std::size_t>(16 * (tetrad_index(high) - 9) + tetrad_index(low))];
}

bool decode_group0911(const Fetch& f, Mnemonic& out) {
  const Row* row = group0911_row(f.command1);
  if (row == nullptr) return false;
  // Every instruction of the groups names its operands by both tetrads of
  // the second byte; a program that ends before them leaves the
  // instruction unknown.
  if (f.B2.empty() || f.A2.empty()) {
    out += kUnsupported;
    return true;
  }
  append_row(*row, f, out);
  return true;
}

}  // namespace irga5::disasm
