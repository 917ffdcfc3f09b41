#pragma once
// Two-byte instructions with first byte "0400" to "0411", "0413", "0414"
// and "0415".
#include <array>
#include <string_view>

#include "disasm/row.h"

namespace irga5::disasm {
namespace tables {
using namespace cells;

// X with the constant register C; jumps, marks and printing with the
// second byte as a four-digit operand ("0409" and "0410" are the same GR).
inline constexpr Rows<12> mnemocoddualbyte0400 = {{
    "ADD X,C",             // 0400
    "SUB X,C",             // 0401
    "MUL X,C",             // 0402
    "DIV X,C",             // 0403
    "MOV X,C",             // 0404
    "MOV C,X",             // 0405
    "SWA X,C",             // 0406
    {"JMM ", B2, "", A2},    // 0407
    {"MARK ", B2, "", A2},   // 0408
    {"GR ", B2, "", A2},     // 0409
    {"GR ", B2, "", A2},     // 0410
    {"PRINT ", B2, "", A2},  // 0411
}};

// Register instructions: the high tetrad of the second byte selects the
// operation, its low tetrad names the register.
inline constexpr Rows<16> mnemocoddualbyte0413 = {{
    {"JMP @R", A2},             // 00
    {"JSR @R", A2},             // 01
    {"CMD R", A2},              // 02
    {"MOV R", A2, ",X"},        // 03
    {"MOVD R", A2, ",X"},       // 04
    {"MOV R", A2, ",BD"},       // 05
    {"MOV R", A2, ",BP"},       // 06
    {"MOV S", A2, ", M"},       // 07
    {"ABS R", A2},              // 08
    {"NEG R", A2},              // 09
    {"CLR R", A2},              // 10
    {"MOV X,R", A2},            // 11
    {"MOVH X,R", A2},           // 12
    {"MOV BD,R", A2},           // 13
    {"MOV BP,R", A2},           // 14
    {"MOV M,S", A2},            // 15
}};

// Y to and from a constant cell named by the whole second byte.
inline constexpr Rows<2> mnemocoddualbyte041415 = {{
    {"MOV Y,C", B2, "", A2},  // 0414
    {"MOV C,Y", B2, "", A2},  // 0415
}};


}  // namespace tables

using tables::mnemocoddualbyte0400;
using tables::mnemocoddualbyte0413;
using tables::mnemocoddualbyte041415;

}  // namespace irga5::disasm
