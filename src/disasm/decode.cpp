#include "disasm/decode.h"

#include "disasm/render.h"
#include "disasm/tables.h"

namespace irga5::disasm {
namespace {

constexpr Row kUnsupportedRow = Row(kUnsupported);

// True when the tetrads have the values that the computed fields of `row`
// need: the high tetrad for a bit number or a short target, both for the
// byte value of a forward or backward target.
bool has_values(const Row& row, std::string_view B2, std::string_view A2) {
  if (row.values == 0) return true;
  if (tetrad_value(B2) < 0) return false;
  return row.values != Row::kBothValues || tetrad_value(A2) >= 0;
}


}  // namespace

bool is_single_byte(std::string_view B1) {
  return one_of(B1, {"00", "01", "02", "03", "05", "06", "07", "08", "12"});
}

FirstByte dispatch(std::string_view B1, std::string_view A1) {
  // Row 1: single-byte instructions.
  if (is_single_byte(B1)) {
    if (!is_tetrad(A1)) return {true, Pick::unsupported};
    return {true, Pick::row, &mnemocododnobyte[tetrad_index(B1)][tetrad_index(A1)]};
  }
  if (B1 == "04" && is_tetrad(A1)) {
    const std::size_t low = tetrad_index(A1);
    if (low <= 11) return {false, Pick::row, &mnemocoddualbyte0400[low]};  // row 2
    if (low == 12) return {false, Pick::prefix0412};                        // row 3
    if (low == 13) return {false, Pick::prefix0413};                        // row 4
    return {false, Pick::row, &mnemocoddualbyte041415[low - 14]};           // row 5
  }
  // Row 6: register groups 09 to 11.
  if (one_of(B1, {"09", "10", "11"}) && is_tetrad(A1))
    return {false, Pick::whole_row, &mnemocoddualbyte0911[tetrad_index(B1) - 9][tetrad_index(A1)]};
  // Row 7: groups 13 to 15 and the bit test.
  if (one_of(B1, {"13", "14", "15"})) {
    if (!is_tetrad(A1)) return {false, Pick::unsupported};
    if (B1 == "14" && A1 == "15") return {false, Pick::bit_test};
    return {false, Pick::whole_row, &mnemocoddualbyte1315[tetrad_index(B1) - 13][tetrad_index(A1)]};
  }
  return {};  // row 8: no line
}

const Row* row_of(const FirstByte& first, std::string_view B2, std::string_view A2) {
  const Row* row = nullptr;
  switch (first.pick) {
    case Pick::none:
      return nullptr;
    case Pick::unsupported:
      return &kUnsupportedRow;
    case Pick::row:
      row = first.row;
      break;
    case Pick::whole_row:
      if (B2.empty() || A2.empty()) return &kUnsupportedRow;
      row = first.row;
      break;
    case Pick::prefix0412: {
      if (!is_tetrad(B2)) return nullptr;
      const Row& special = indirect0412[tetrad_index(B2)];
      if (!special.empty()) return &special;  // the register is copied as it stands
      if (!is_tetrad(A2)) return nullptr;
      return &mnemocoddualbyte[tetrad_index(B2)][tetrad_index(A2)];
    }
    case Pick::prefix0413:
      if (!is_tetrad(B2)) return &kUnsupportedRow;
      row = &mnemocoddualbyte0413[tetrad_index(B2)];
      break;
    case Pick::bit_test: {
      const int b = tetrad_value(B2);
      if (b < 0 || A2.empty()) return &kUnsupportedRow;
      row = &bit_test1415[b < 8 ? 0 : 1];
      break;
    }
  }
  // A target or a bit number of a tetrad without a value.
  return has_values(*row, B2, A2) ? row : &kUnsupportedRow;
}

bool mnemonic_of(const Fetch& f, Mnemonic& out) {
  const FirstByte first = dispatch(f.B1, f.A1);
  const Row* row = first.single_byte ? row_of(first, {}, {}) : row_of(first, f.B2, f.A2);
  if (row == nullptr) return false;
  out.end_at(put_text(out.data(), *row, {f.B2, f.A2, f.printaddress}));
  return true;
}

}  // namespace irga5::disasm
