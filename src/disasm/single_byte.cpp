// One-byte instructions: the whole instruction is the first code group.
#include "disasm/groups.h"
#include "disasm/tables.h"

namespace irga5::disasm {
namespace {

// Row of mnemocododnobyte for each high tetrad "00" to "15"; -1 for the
// high tetrads that begin two-byte instructions.
constexpr std::array<int, 16> kRowOfHigh = {0, 1, 2, 3, -1, 4, 5, 6, 7, -1, -1, -1, 8, -1, -1, -1};

}  // namespace

bool is_single_byte(std::string_view B1) {
  return one_of(B1, {"00", "01", "02", "03", "05", "06", "07", "08", "12"});
}

void decode_single_byte(const Fetch& f, Mnemonic& out) {
  // A low tetrad past "15", or one cut short by the end of the program, is
  // no instruction of the machine.
  if (!is_tetrad(f.B1) || !is_tetrad(f.A1)) {
    out += kUnsupported;
    return;
  }
  const int row = kRowOfHigh[static_cast<std::size_t>(tetrad_index(f.B1))];
  if (row < 0) {
    out += kUnsupported;
    return;
  }
  out += mnemocododnobyte[static_cast<std::size_t>(row)][static_cast<std::size_t>(tetrad_index(f.A1))];
}

}  // namespace irga5::disasm
