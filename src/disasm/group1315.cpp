// Groups 13 to 15: first bytes "1300" to "1515", with the bit test "1415".
#include "disasm/groups.h"
#include "disasm/tables.h"

namespace irga5::disasm {
namespace {

// Operands of the bit test after the bit number: the register holding the
// address of the tested cell and a blank; then the skip target.
constexpr Row kBitTestRegister = {",@R", Field::A2, " ", Field::none, ""};
constexpr Row kSkipTarget = {"", Field::skip, "", Field::none, ""};

void bit_test(const Fetch& f, Mnemonic& out) {
  if (bit_test_head(f, out)) append_row(kSkipTarget, f, out);
}

}  // namespace

// "1415": branch over the next instruction when bit b of the cell is clear
// (BBIC, b from the high tetrad "00" to "07" as written) or set (BBIS,
// high tetrad 8 + b).
bool bit_test_head(const Fetch& f, Mnemonic& out) {
  const int b = tetrad_value(f.B2);
  if (b < 0) {
    out += kUnsupported;
    return false;
  }
  if (b < 8) {
    out += "BBIC ";
    out += f.B2;
  } else {
    out += "BBIS ";
    append_int(out, b - 8);
  }
  append_row(kBitTestRegister, f, out);
  return true;
}

const Row* group1315_row(std::string_view command1) {
  if (command1.size() != 4 || command1 == "1415") return nullptr;
  const std::string_view high = command1.substr(0, 2), low = command1.substr(2);
  if (!one_of(high, {"13", "14", "15"}) || !is_tetrad(low)) return nullptr;
  return &mnemocoddualbyte1315[static_cast<std::size_t>(16 * (tetrad_index(high) - 13) + tetrad_index(low))];
}

bool decode_group1315(const Fetch& f, Mnemonic& out) {
  if (!one_of(f.B1, {"13", "14", "15"})) return false;
  // Every text of these groups is formed from both tetrads of the second
  // byte, and a first byte whose low tetrad is past "15" is no instruction.
  if (f.B2.empty() || f.A2.empty() || !is_tetrad(f.A1)) {
    out += kUnsupported;
    return true;
  }
  if (f.command1 == "1415") {
    bit_test(f, out);
    return true;
  }
  append_row(*group1315_row(f.command1), f, out);
  return true;
}

}  // namespace irga5::disasm
