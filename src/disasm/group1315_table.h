#pragma once
// Groups 13 to 15, by first byte. Group 13 loads an S register, named by
// the low tetrad of the first byte, with the whole second byte; group 14
// holds the peripheral and register instructions and the branches, whose
// targets count from the second byte; group 15 the serial and parallel
// input and output. "1415" is the bit test, whose two rows follow.
#include <array>
#include <string_view>

#include "disasm/row.h"

namespace irga5::disasm {
namespace tables {
using namespace cells;

inline constexpr std::array<Rows<16>, 3> mnemocoddualbyte1315 = {{
    {{
      {"MOV #", B2, "", A2, ", S0"},   // 1300
      {"MOV #", B2, "", A2, ", S1"},   // 1301
      {"MOV #", B2, "", A2, ", S2"},   // 1302
      {"MOV #", B2, "", A2, ", S3"},   // 1303
      {"MOV #", B2, "", A2, ", S4"},   // 1304
      {"MOV #", B2, "", A2, ", S5"},   // 1305
      {"MOV #", B2, "", A2, ", S6"},   // 1306
      {"MOV #", B2, "", A2, ", S7"},   // 1307
      {"MOV #", B2, "", A2, ", S8"},   // 1308
      {"MOV #", B2, "", A2, ", S9"},   // 1309
      {"MOV #", B2, "", A2, ", S10"},  // 1310
      {"MOV #", B2, "", A2, ", S11"},  // 1311
      {"MOV #", B2, "", A2, ", S12"},  // 1312
      {"MOV #", B2, "", A2, ", S13"},  // 1313
      {"MOV #", B2, "", A2, ", S14"},  // 1314
      {"MOV #", B2, "", A2, ", S15"},  // 1315
    }},
    {{
      {"INPO ", B2, "", A2, ""},         // 1400
      {"OUTO ", B2, "", A2, ""},         // 1401
      {"BR ", BACKWARD, "", NONE, ""},   // 1402
      {"BR ", FORWARD, "", NONE, ""},    // 1403
      {"VERR ", B2, "", A2, ""},         // 1404
      {"VEX ", B2, "", A2, ""},          // 1405
      {"PRINT #", B2, "", A2, ""},       // 1406
      {"BEV @R", A2, " ", SHORT, ""},    // 1407
      {"SOBZ R", A2, " ", SHORT, ""},    // 1408
      {"ABGE R", B2, ",R", A2, ""},      // 1409
      {"BGE R", B2, ",R", A2, ""},       // 1410
      {"BKEY ", FORWARD, "", NONE, ""},  // 1411
      {"MOV R", B2, ",T", A2, ""},       // 1412
      {"MOV T", B2, ",R", A2, ""},       // 1413
      {"BMER ", FORWARD, "", NONE, ""},  // 1414
      {},                                // 1415: bit test
    }},
    {{
      {"INPS ", B2, "", A2, ""},    // 1500
      {"OUTS ", B2, "", A2, ""},    // 1501
      {"INPSV ", B2, "", A2, ""},   // 1502
      {"OUTSV ", B2, "", A2, ""},   // 1503
      {"INPR ", B2, "", A2, ""},    // 1504
      {"OUTR ", B2, "", A2, ""},    // 1505
      {"INPRV ", B2, "", A2, ""},   // 1506
      {"OUTRV ", B2, "", A2, ""},   // 1507
      {"INPAS ", B2, "", A2, ""},   // 1508
      {"OUTAS ", B2, "", A2, ""},   // 1509
      {"INPASV ", B2, "", A2, ""},  // 1510
      {"OUTASV ", B2, "", A2, ""},  // 1511
      {"INPAR ", B2, "", A2, ""},   // 1512
      {"OUTAR ", B2, "", A2, ""},   // 1513
      {"INPARV ", B2, "", A2, ""},  // 1514
      {"OUTARV ", B2, "", A2, ""},  // 1515
    }},
}};

// "1415": branch over the next instruction when bit b of the cell that the
// register addresses is clear (BBIC, b from the high tetrad "00" to "07" as
// written) or set (BBIS, high tetrad 8 + b).
inline constexpr Rows<2> bit_test1415 = {{
    {"BBIC ", B2, ",@R", A2, " ", SKIP},   // high tetrad below 8
    {"BBIS ", BIT, ",@R", A2, " ", SKIP},  // 8 and above
}};

}  // namespace tables

using tables::mnemocoddualbyte1315;
using tables::bit_test1415;

}  // namespace irga5::disasm
