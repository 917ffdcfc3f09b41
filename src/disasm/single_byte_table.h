#pragma once
// Mnemonics of the one-byte instructions, by high and low tetrad. Codes
// 0000 to 0315 call the subroutine at their own code; rows "05" to "08" and
// "12" are the arithmetic, function and system instructions.
#include <array>
#include <string_view>

#include "disasm/row.h"

namespace irga5::disasm {
namespace tables {
using namespace cells;

inline constexpr std::array<Rows<16>, 16> mnemocododnobyte = {{
    // "00": subroutine calls
    {{"JSM 0000", "JSM 0001", "JSM 0002", "JSM 0003", "JSM 0004", "JSM 0005", "JSM 0006", "JSM 0007",
      "JSM 0008", "JSM 0009", "JSM 0010", "JSM 0011", "JSM 0012", "JSM 0013", "JSM 0014", "JSM 0015"}},
    // "01"
    {{"JSM 0100", "JSM 0101", "JSM 0102", "JSM 0103", "JSM 0104", "JSM 0105", "JSM 0106", "JSM 0107",
      "JSM 0108", "JSM 0109", "JSM 0110", "JSM 0111", "JSM 0112", "JSM 0113", "JSM 0114", "JSM 0115"}},
    // "02"
    {{"JSM 0200", "JSM 0201", "JSM 0202", "JSM 0203", "JSM 0204", "JSM 0205", "JSM 0206", "JSM 0207",
      "JSM 0208", "JSM 0209", "JSM 0210", "JSM 0211", "JSM 0212", "JSM 0213", "JSM 0214", "JSM 0215"}},
    // "03"
    {{"JSM 0300", "JSM 0301", "JSM 0302", "JSM 0303", "JSM 0304", "JSM 0305", "JSM 0306", "JSM 0307",
      "JSM 0308", "JSM 0309", "JSM 0310", "JSM 0311", "JSM 0312", "JSM 0313", "JSM 0314", "JSM 0315"}},
    {},  // "04": two-byte instructions
    // "05": X with the cell addressed by Y, branches on Y and X, program control
    {{"ADD X,@Y", "SUB X,@Y", "MUL X,@Y", "DIV X,@Y", "MOV X,@Y", "MOV @Y,X", "SWA X,@Y", "BGE Y,X",
      "BLT Y,X", "BEQ Y,X", "BPER", "RTS", "END", "LOADP", "GO", "STOP"}},
    // "06": X with Y, functions of X
    {{"ADD X,Y", "SUB X,Y", "MUL X,Y", "DIV X,Y", "MOV X,Y", "MOV Y,X", "SWA X,Y", "ABS X",
      "INT", "PI", "LGT", "LOG", "SQR", "EXT", "EXP", "INV"}},
    // "07": digit entry
    {{"DIG0", "DIG1", "DIG2", "DIG3", "DIG4", "DIG5", "DIG6", "DIG7",
      "DIG8", "DIG9", "E", "NEG X", "POINT", "QRT", "RES", "CLR X"}},
    // "08": angle mode, trigonometric and hyperbolic functions
    {{"RAD", "DEG", "SIN", "COS", "TAN", "ASN", "ACS", "ATN",
      "CAP", "POC", "HSN", "HCS", "HTN", "AHS", "AHC", "AHT"}},
    {},  // "09": two-byte instructions
    {},  // "10"
    {},  // "11"
    // "12": tape, interrupts and system registers
    {{"REW", "VERX", "LOADX", "SAVEX", "BSA Y,X", "v", "MOV X,RR", "MOV RR,X",
      "WAIT", "NORM", "RTII", "RTI", "RTSI", "JMP @X", "MOV Y,Z", "MOV Z,Y"}},
    {},  // "13": two-byte instructions
    {},  // "14"
    {},  // "15"
}};


}  // namespace tables

using tables::mnemocododnobyte;

}  // namespace irga5::disasm
