// First bytes "0400" to "0411", "0413", "0414" and "0415". A second byte cut
// off by the end of the program leaves its digits out of the operand.
#include "disasm/groups.h"
#include "disasm/tables.h"

namespace irga5::disasm {

bool decode_prefix0400(const Fetch& f, std::string& out) {
  if (f.B1 != "04" || !is_tetrad(f.A1) || tetrad_index(f.A1) > 11) return false;
  append_row(mnemocoddualbyte0400[static_cast<std::size_t>(tetrad_index(f.A1))], f, out);
  return true;
}

bool decode_prefix0413(const Fetch& f, std::string& out) {
  // The operation is chosen by the high tetrad of the second byte; without
  // one of "00" to "15" the instruction is unknown.
  if (!is_tetrad(f.B2)) {
    out += kUnsupported;
    return true;
  }
  append_row(mnemocoddualbyte0413[static_cast<std::size_t>(tetrad_index(f.B2))], f, out);
  return true;
}

bool decode_prefix041415(const Fetch& f, std::string& out) {
  std::size_t row;
  if (f.command1 == "0414")
    row = 0;
  else if (f.command1 == "0415")
    row = 1;
  else
    return false;
  append_row(mnemocoddualbyte041415[row], f, out);
  return true;
}

}  // namespace irga5::disasm
