#pragma once
// The constant tables of the character column and the instruction groups,
// each indexed by the tetrads of its key: a table keyed by the high and the
// low tetrad of a code group is [high][low]. Places of a table without an
// instruction hold an empty row. The code table of the decoder (decode.h)
// says which table a first byte is looked up in.
//
// tabsimvol               character of every code group with high tetrad
//                         "02" to "07": [high - 2][low], UTF-8
// mnemocododnobyte        single-byte codes: [B1][A1], rows for the high
//                         tetrads "00"-"03", "05"-"08" and "12"
// mnemocoddualbyte0400    first bytes "0400" to "0411": [A1]
// mnemocoddualbyte0413    first byte "0413": [B2]
// mnemocoddualbyte041415  first bytes "0414" and "0415": [A1 - 14]
// indirect0412            first byte "0412", the register-indirect
//                         specials: [B2], rows for "00"-"03" and "08"-"11"
// mnemocoddualbyte        first byte "0412", the fixed table of the other
//                         second bytes: [B2][A2]
// mnemocoddualbyte0911    first bytes "0900" to "1115": [B1 - 9][A1]
// mnemocoddualbyte1315    first bytes "1300" to "1515" but "1415": [B1 - 13][A1]
// bit_test1415            the bit test "1415": [0] BBIC for a high tetrad of
//                         the second byte below 8, [1] BBIS for the others

#include "disasm/charset_table.h"
#include "disasm/group0911_table.h"
#include "disasm/group1315_table.h"
#include "disasm/prefix0412_table.h"
#include "disasm/prefix04_table.h"
#include "disasm/single_byte_table.h"
