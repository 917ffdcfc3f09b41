// Register groups 09 to 11: first bytes "0900" to "1115".
#include "disasm/groups.h"
#include "disasm/tables.h"

namespace irga5::disasm {

bool decode_group0911(const Fetch& f, std::string& out) {
  if (!one_of(f.B1, {"09", "10", "11"}) || !is_tetrad(f.A1)) return false;
  // Every instruction of the groups names its operands by both tetrads of
  // the second byte; a program that ends before them leaves the
  // instruction unknown.
  if (f.B2.empty() || f.A2.empty()) {
    out += kUnsupported;
    return true;
  }
  const auto row = static_cast<std::size_t>(16 * (tetrad_index(f.B1) - 9) + tetrad_index(f.A1));
  append_row(mnemocoddualbyte0911[row], f, out);
  return true;
}

}  // namespace irga5::disasm
