// First bytes "0400" to "0411", "0413", "0414" and "0415". A second byte cut
// off by the end of the program leaves its digits out of the operand.
#include "disasm/groups.h"
#include "disasm/tables.h"

namespace irga5::disasm {

const Row* prefix04_row(std::string_view command1) {
  if (command1.size() != 4 || command1.substr(0, 2) != "04") return nullptr;
  const std::string_view low = command1.substr(2);
  if (!is_tetrad(low)) return nullptr;
  const int i = tetrad_index(low);
  if (i <= 11) return &mnemocoddualbyte0400[static_cast<std::size_t>(i)];
  if (i >= 14) return &mnemocoddualbyte041415[static_cast<std::size_t>(i - 14)];
  return nullptr;  // 0412 and 0413 are chosen by their second byte
}

bool decode_prefix0400(const Fetch& f, Mnemonic& out) {
  const Row* row = prefix04_row(f.command1);
  if (row == nullptr || f.A1 > "11") return false;
  append_row(*row, f, out);
  return true;
}

bool decode_prefix0413(const Fetch& f, Mnemonic& out) {
  // The operation is chosen by the high tetrad of the second byte; without
  // one of "00" to "15" the instruction is unknown.
  if (!is_tetrad(f.B2)) {
    out += kUnsupported;
    return true;
  }
  append_row(mnemocoddualbyte0413[static_cast<std::size_t>(tetrad_index(f.B2))], f, out);
  return true;
}

bool decode_prefix041415(const Fetch& f, Mnemonic& out) {
  const Row* row = prefix04_row(f.command1);
  if (row == nullptr || f.A1 < "14") return false;
  append_row(*row, f, out);
  return true;
}

}  // namespace irga5::disasm
