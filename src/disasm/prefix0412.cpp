// First byte "0412": the high tetrad of the second byte either selects a
// move through the register named by the low tetrad, or the whole second
// byte is looked up in the fixed table. A second byte the table does not
// hold is no instruction and gets no line.
#include "disasm/groups.h"
#include "disasm/tables.h"

namespace irga5::disasm {
namespace {

// Column of mnemocoddualbyte for each high tetrad "00" to "15"; -1 for the
// high tetrads of the register-indirect moves.
constexpr std::array<int, 16> kColumnOfHigh = {-1, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1, 4, 5, 6, 7};

}  // namespace

bool decode_prefix0412(const Fetch& f, Mnemonic& out) {
  if (f.command1 != "0412" || !is_tetrad(f.B2)) return false;
  const auto high = static_cast<std::size_t>(tetrad_index(f.B2));
  const int column = kColumnOfHigh[high];
  if (column < 0) {
    // The register number is copied as it stands, also when the program
    // ends inside it.
    append_row(indirect0412[high], f, out);
    return true;
  }
  if (!is_tetrad(f.A2)) return false;
  out += mnemocoddualbyte[static_cast<std::size_t>(tetrad_index(f.A2))][static_cast<std::size_t>(column)];
  return true;
}

}  // namespace irga5::disasm
