// First byte "0412": moves through a register named by the low tetrad of
// the second byte, and a fixed table of the remaining second bytes
// (exponent steps, sign branches, peripherals, block moves).
#include "disasm/tables.h"

namespace irga5::disasm {

// Register-indirect moves and swaps, by the high tetrad of the second byte.
const std::array<Row, 16> indirect0412 = {{
    {"MOV Y,(R", Field::A2, "", Field::none, ")"},  // 00
    {"MOV (R", Field::A2, "", Field::none, "),Y"},  // 01
    {"MOV X,(R", Field::A2, "", Field::none, ")"},  // 02
    {"MOV (R", Field::A2, "", Field::none, "),X"},  // 03
    {}, {}, {}, {},                                 // 04-07: table
    {"SWA R", Field::A2, "", Field::none, ""},      // 08
    {"SWA S", Field::A2, "", Field::none, ""},      // 09
    {"LOADR ", Field::A2, "", Field::none, ""},     // 10
    {"SAVER ", Field::A2, "", Field::none, ""},     // 11
    {}, {}, {}, {},                                 // 12-15: table
}};

namespace {
// A second byte that the machine does not know.
constexpr std::string_view U = kUnsupported;
}  // namespace

// By low tetrad (rows) and high tetrad (columns) of the second byte.
const std::array<Texts<8>, 16> mnemocoddualbyte = {{
    //  "04"          "05"          "06"          "07"          "12"     "13" "14"       "15"
    {{"SUB #10,E",  U,            U,            "ADD #00,E",  "STTAP", U,   "LNCN",   "ADDBL"}},   // 00
    {{"SUB #01,E",  U,            U,            "ADD #01,E",  U,       U,   U,        U}},         // 01
    {{"SUB #02,E",  U,            U,            "ADD #02,E",  "LAMP",  U,   "PAUSER", U}},         // 02
    {{"SUB #03,E",  U,            U,            "ADD #03,E",  "TRTAP", U,   "WTRT",   "DIVR"}},    // 03
    {{"SUB #04,E",  U,            U,            "ADD #04,E",  "SAVC",  U,   "INPOWC", "MOVBL"}},   // 04
    {{"SUB #05,E",  U,            U,            "ADD #05,E",  "CLDRS", U,   "OUTOWC", U}},         // 05
    {{"SUB #06,E",  U,            U,            "ADD #06,E",  "SNCS",  U,   "INPOWS", "ONSEGM"}},  // 06
    {{"SUB #07,E",  U,            U,            "ADD #07,E",  "INFS",  U,   "OUTOWS", U}},         // 07
    {{"SUB #08,E",  U,            U,            "ADD #08,E",  U,       U,   "SETPER", "ADDBR"}},   // 08
    {{"SUB #09,E",  U,            U,            "ADD #09,E",  "FORW",  U,   "SETPER", U}},         // 09
    {{"BPL Y",      "BMI Y",      "BPL X",      "BMI X",      "SMER",  U,   "SETPER", U}},         // 10
    {{"BEQZ Y",     "BNEZ Y",     "BEQZ X",     "BNEZ X",     "ELMG",  U,   "SETPER", U}},         // 11
    {{U,            "SPCMD 0512", "SPCMD 0612", "RTSGO",      "SAVS",  U,   "SETPER", "MOVBR"}},   // 12
    {{U,            "SPCMD 0513", "SPCMD 0613", "SPCMD 0713", "CRFS",  U,   "SETPER", U}},         // 13
    {{U,            "SPCMD 0514", "SPCMD 0614", "MOV X,N",    U,       U,   "SETPER", U}},         // 14
    {{U,            "SPCMD 0515", "PAUSE",      "SPCMD 0715", U,       U,   "SETPER", U}},         // 15
}};

}  // namespace irga5::disasm
