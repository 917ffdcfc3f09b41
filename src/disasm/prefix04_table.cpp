// Two-byte instructions with first byte "0400" to "0411", "0413", "0414"
// and "0415".
#include "disasm/tables.h"

namespace irga5::disasm {

// X with the constant register C; jumps, marks and printing with the
// second byte as a four-digit operand ("0409" and "0410" are the same GR).
const std::array<Row, 12> mnemocoddualbyte0400 = {{
    {"ADD X,C", Field::none, "", Field::none, ""},  // 0400
    {"SUB X,C", Field::none, "", Field::none, ""},  // 0401
    {"MUL X,C", Field::none, "", Field::none, ""},  // 0402
    {"DIV X,C", Field::none, "", Field::none, ""},  // 0403
    {"MOV X,C", Field::none, "", Field::none, ""},  // 0404
    {"MOV C,X", Field::none, "", Field::none, ""},  // 0405
    {"SWA X,C", Field::none, "", Field::none, ""},  // 0406
    {"JMM ", Field::B2, "", Field::A2, ""},         // 0407
    {"MARK ", Field::B2, "", Field::A2, ""},        // 0408
    {"GR ", Field::B2, "", Field::A2, ""},          // 0409
    {"GR ", Field::B2, "", Field::A2, ""},          // 0410
    {"PRINT ", Field::B2, "", Field::A2, ""},       // 0411
}};

// Register instructions: the high tetrad of the second byte selects the
// operation, its low tetrad names the register.
const std::array<Row, 16> mnemocoddualbyte0413 = {{
    {"JMP @R", Field::A2, "", Field::none, ""},    // 00
    {"JSR @R", Field::A2, "", Field::none, ""},    // 01
    {"CMD R", Field::A2, "", Field::none, ""},     // 02
    {"MOV R", Field::A2, "", Field::none, ",X"},   // 03
    {"MOVD R", Field::A2, "", Field::none, ",X"},  // 04
    {"MOV R", Field::A2, "", Field::none, ",BD"},  // 05
    {"MOV R", Field::A2, "", Field::none, ",BP"},  // 06
    {"MOV S", Field::A2, "", Field::none, ", M"},  // 07
    {"ABS R", Field::A2, "", Field::none, ""},     // 08
    {"NEG R", Field::A2, "", Field::none, ""},     // 09
    {"CLR R", Field::A2, "", Field::none, ""},     // 10
    {"MOV X,R", Field::A2, "", Field::none, ""},   // 11
    {"MOVH X,R", Field::A2, "", Field::none, ""},  // 12
    {"MOV BD,R", Field::A2, "", Field::none, ""},  // 13
    {"MOV BP,R", Field::A2, "", Field::none, ""},  // 14
    {"MOV M,S", Field::A2, "", Field::none, ""},   // 15
}};

// Y to and from a constant cell named by the whole second byte.
const std::array<Row, 2> mnemocoddualbyte041415 = {{
    {"MOV Y,C", Field::B2, "", Field::A2, ""},  // 0414
    {"MOV C,Y", Field::B2, "", Field::A2, ""},  // 0415
}};

}  // namespace irga5::disasm
