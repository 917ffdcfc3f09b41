#pragma once
// Register groups 09 to 11, by first byte. Group 09 pairs a register R or S
// named by the high tetrad of the second byte with a cell addressed through
// the register R named by its low tetrad; group 11 has the same operations
// on two registers; group 10 mixes immediates, registers and four-digit
// operands. BSAZ hops forward by the high tetrad, counted from the second
// byte.
#include <array>
#include <string_view>

#include "disasm/row.h"

namespace irga5::disasm {
namespace tables {
using namespace cells;

inline constexpr std::array<Rows<16>, 3> mnemocoddualbyte0911 = {{
    {{
      {"ADD R", B2, ", @R", A2, ""},    // 0900
      {"SUB R", B2, ", @R", A2, ""},    // 0901
      {"MUL R", B2, ", @R", A2, ""},    // 0902
      {"BSAZ @R", A2, ",", SHORT, ""},  // 0903
      {"MOV  R", B2, ", @R", A2, ""},   // 0904 (two blanks)
      {"MOV @R", A2, ", R", B2, ""},    // 0905
      {"SWA R", B2, ", @R", A2, ""},    // 0906
      {"BSA R", B2, ", @R", A2, ""},    // 0907
      {"AND S", B2, ", @R", A2, ""},    // 0908
      {"XOR S", B2, ", @R", A2, ""},    // 0909
      {"COM @R", A2, "", NONE, ""},     // 0910
      {"OR S", B2, ", @R", A2, ""},     // 0911
      {"MOV S", B2, ", @R", A2, ""},    // 0912
      {"MOV @R", A2, ", S", B2, ""},    // 0913
      {"SWA S", B2, ", @R", A2, ""},    // 0914
      {"BSA S", B2, ", @R", A2, ""},    // 0915
    }},
    {{
      {"ADD #", B2, ", R", A2, ""},          // 1000
      {"SUB #", B2, ", R", A2, ""},          // 1001
      {"BHIS S", B2, ", S", A2, ""},         // 1002
      {"ATOI ", B2, "", A2, ""},             // 1003
      {"NSN ", B2, "", A2, ""},              // 1004
      {"NSS ", B2, "", A2, ""},              // 1005
      {"ANS S", B2, ", S", A2, ""},          // 1006
      {"PRIOR S", B2, ", R", A2, ""},        // 1007
      {"BNS #", B2, "", A2, ", S1"},         // 1008
      {"BNS #", B2, "", A2, ", S3"},         // 1009
      {"JMTT ", B2, "", A2, ""},             // 1010
      {"JMTF ", B2, "", A2, ""},             // 1011
      {"MOV R", B2, ", \u2212(R", A2, ")"},  // 1012 (predecrement: MINUS SIGN)
      {"JSTT ", B2, "", A2, ""},             // 1013
      {"JSTF ", B2, "", A2, ""},             // 1014
      {"MOV (R", A2, ")+, R", B2, ""},       // 1015
    }},
    {{
      {"ADD R", B2, ", R", A2, ""},    // 1100
      {"SUB R", B2, ", R", A2, ""},    // 1101
      {"MUL R", B2, ", R", A2, ""},    // 1102
      {"BSAZ R", A2, ",", SHORT, ""},  // 1103
      {"MOV R", B2, ", R", A2, ""},    // 1104
      {"MOV R", A2, ",R", B2, ""},     // 1105 (no blank after the comma)
      {"SWA R", B2, ", R", A2, ""},    // 1106
      {"BSA R", B2, ", R", A2, ""},    // 1107
      {"AND S", B2, ", S", A2, ""},    // 1108
      {"XOR S", B2, ", S", A2, ""},    // 1109
      {"COM S", A2, "", NONE, ""},     // 1110
      {"OR S", B2, ", S", A2, ""},     // 1111
      {"MOV S", B2, ", S", A2, ""},    // 1112
      {"MOV S", A2, ", S", B2, ""},    // 1113
      {"SWA S", B2, ", S", A2, ""},    // 1114
      {"BSA S", B2, ", S", A2, ""},    // 1115
    }},
}};

}  // namespace tables

using tables::mnemocoddualbyte0911;

}  // namespace irga5::disasm
