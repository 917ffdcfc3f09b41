#pragma once
// The constant tables of the character column and the instruction groups.
// Tables of one-byte codes and of the 0412 second bytes are indexed by the
// tetrad index (tetrad_index()) of the digits they are keyed by; a code
// without a text in the machine is kUnsupported.

#include <array>
#include <string_view>

#include "disasm/operands.h"

namespace irga5::disasm {

template <std::size_t N>
using Texts = std::array<std::string_view, N>;

// Character of every code group with high tetrad "02" to "07": [high - 2][low], UTF-8.
extern const std::array<Texts<16>, 6> tabsimvol;

// Single-byte codes, one row per high tetrad "00", "01", "02", "03", "05",
// "06", "07", "08", "12", one column per low tetrad.
extern const std::array<Texts<16>, 9> mnemocododnobyte;

// First bytes "0400" to "0411", by low tetrad.
extern const std::array<Row, 12> mnemocoddualbyte0400;
// First byte "0413", by the high tetrad of the second byte.
extern const std::array<Row, 16> mnemocoddualbyte0413;
// First bytes "0414" and "0415".
extern const std::array<Row, 2> mnemocoddualbyte041415;

// First byte "0412", register-indirect moves: by the high tetrad of the
// second byte; rows with an empty `before` belong to the table.
extern const std::array<Row, 16> indirect0412;
// First byte "0412", the other second bytes: [low tetrad][column], the columns
// being the high tetrads "04", "05", "06", "07", "12", "13", "14", "15".
extern const std::array<Texts<8>, 16> mnemocoddualbyte;

// First bytes "0900" to "1115": [16 * (high - 9) + low].
extern const std::array<Row, 48> mnemocoddualbyte0911;
// First bytes "1300" to "1515" but "1415" (the bit test, whose slot is empty):
// [16 * (high - 13) + low].
extern const std::array<Row, 48> mnemocoddualbyte1315;

}  // namespace irga5::disasm
