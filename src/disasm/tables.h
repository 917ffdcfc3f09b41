#pragma once
// The constant tables of the character column and the instruction groups,
// each indexed by the tetrads of its key: a table keyed by the high and the
// low tetrad of a code group is [high][low]. Places of a table without an
// instruction hold an empty row. The dispatch (decode.h) says which table a
// code is looked up in.

#include <array>
#include <string_view>

#include "disasm/row.h"

namespace irga5::disasm {

template <std::size_t N>
using Texts = std::array<std::string_view, N>;
template <std::size_t N>
using Rows = std::array<Row, N>;

// Character of every code group with high tetrad "02" to "07": [high - 2][low], UTF-8.
extern const std::array<Texts<16>, 6> tabsimvol;

// Single-byte codes: [B1][A1], rows for the high tetrads "00", "01", "02",
// "03", "05", "06", "07", "08" and "12".
extern const std::array<Rows<16>, 16> mnemocododnobyte;

// First bytes "0400" to "0411": [A1].
extern const Rows<12> mnemocoddualbyte0400;
// First byte "0413": [B2].
extern const Rows<16> mnemocoddualbyte0413;
// First bytes "0414" and "0415": [A1 - 14].
extern const Rows<2> mnemocoddualbyte041415;

// First byte "0412", the register-indirect specials: [B2], rows for the
// high tetrads "00" to "03" and "08" to "11".
extern const Rows<16> indirect0412;
// First byte "0412", the fixed table of the other second bytes: [B2][A2],
// rows for the high tetrads "04" to "07" and "12" to "15".
extern const std::array<Rows<16>, 16> mnemocoddualbyte;

// First bytes "0900" to "1115": [B1 - 9][A1].
extern const std::array<Rows<16>, 3> mnemocoddualbyte0911;
// First bytes "1300" to "1515" but the bit test "1415": [B1 - 13][A1].
extern const std::array<Rows<16>, 3> mnemocoddualbyte1315;
// The bit test "1415": [0] for the high tetrads of the second byte below
// 8 (BBIC), [1] for the others (BBIS).
extern const Rows<2> bit_test1415;

}  // namespace irga5::disasm
