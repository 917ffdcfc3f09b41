#pragma once
// First byte "0412": moves through a register named by the low tetrad of
// the second byte, and a fixed table of the remaining second bytes
// (exponent steps, sign branches, peripherals, block moves).
#include <array>
#include <string_view>

#include "disasm/row.h"

namespace irga5::disasm {
namespace tables {
using namespace cells;

// Register-indirect moves and swaps, by the high tetrad of the second byte.
inline constexpr Rows<16> indirect0412 = {{
    {"MOV Y,(R", A2, ")"},   // 00
    {"MOV (R", A2, "),Y"},   // 01
    {"MOV X,(R", A2, ")"},   // 02
    {"MOV (R", A2, "),X"},   // 03
    {}, {}, {}, {},          // 04-07: the fixed table
    {"SWA R", A2},           // 08
    {"SWA S", A2},           // 09
    {"LOADR ", A2},          // 10
    {"SAVER ", A2},          // 11
    {}, {}, {}, {},          // 12-15: the fixed table
}};

// By high tetrad (blocks) and low tetrad of the second byte, eight texts a line.
inline constexpr std::array<Rows<16>, 16> mnemocoddualbyte = {{
    {}, {}, {}, {},  // 00-03: register-indirect
    // "04": exponent steps down (00 is ten), sign branches on Y
    {{"SUB #10,E", "SUB #01,E", "SUB #02,E", "SUB #03,E", "SUB #04,E", "SUB #05,E", "SUB #06,E", "SUB #07,E",
      "SUB #08,E", "SUB #09,E", "BPL Y", "BEQZ Y", U, U, U, U}},
    // "05"
    {{U, U, U, U, U, U, U, U,
      U, U, "BMI Y", "BNEZ Y", "SPCMD 0512", "SPCMD 0513", "SPCMD 0514", "SPCMD 0515"}},
    // "06"
    {{U, U, U, U, U, U, U, U,
      U, U, "BPL X", "BEQZ X", "SPCMD 0612", "SPCMD 0613", "SPCMD 0614", "PAUSE"}},
    // "07": exponent steps up, sign branches on X
    {{"ADD #00,E", "ADD #01,E", "ADD #02,E", "ADD #03,E", "ADD #04,E", "ADD #05,E", "ADD #06,E", "ADD #07,E",
      "ADD #08,E", "ADD #09,E", "BMI X", "BNEZ X", "RTSGO", "SPCMD 0713", "MOV X,N", "SPCMD 0715"}},
    {}, {}, {}, {},  // 08-11: register-indirect
    // "12": tape and sound
    {{"STTAP", U, "LAMP", "TRTAP", "SAVC", "CLDRS", "SNCS", "INFS",
      U, "FORW", "SMER", "ELMG", "SAVS", "CRFS", U, U}},
    // "13"
    {{U, U, U, U, U, U, U, U,
      U, U, U, U, U, U, U, U}},
    // "14": peripherals
    {{"LNCN", U, "PAUSER", "WTRT", "INPOWC", "OUTOWC", "INPOWS", "OUTOWS",
      "SETPER", "SETPER", "SETPER", "SETPER", "SETPER", "SETPER", "SETPER", "SETPER"}},
    // "15": block moves
    {{"ADDBL", U, U, "DIVR", "MOVBL", U, "ONSEGM", U,
      "ADDBR", U, U, U, "MOVBR", U, U, U}},
}};


}  // namespace tables

using tables::indirect0412;
using tables::mnemocoddualbyte;

}  // namespace irga5::disasm
