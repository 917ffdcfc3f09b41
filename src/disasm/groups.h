#pragma once
// The instruction groups. Each takes the fetch window of an instruction that
// the dispatch of the decode loop has sent to it, appends the mnemonic text
// to `out` and returns true, or appends nothing and returns false when the
// instruction gets no listing line. A code without a defined text gets the
// line with the text "Unsupported command".

#include <string>
#include <string_view>

#include "disasm/fetch.h"

namespace irga5::disasm {

// Character column: the character a code group stands for in the machine's
// text code (UTF-8), or "." when it stands for none. Only code groups whose
// high tetrad is "02" to "07" are looked up; see shows_character().
std::string_view tabsimvol_char(std::string_view code_group);
// True when the high tetrad is one of "02" to "07".
bool shows_character(std::string_view high_tetrad);

// High tetrads "00", "01", "02", "03", "05", "06", "07", "08", "12".
bool is_single_byte(std::string_view B1);
void decode_single_byte(const Fetch& f, Mnemonic& out);

// First bytes "0400" to "0411".
bool decode_prefix0400(const Fetch& f, Mnemonic& out);
// First byte "0412": register-indirect specials and the prefix-0412 table.
bool decode_prefix0412(const Fetch& f, Mnemonic& out);
// First byte "0413".
bool decode_prefix0413(const Fetch& f, Mnemonic& out);
// First bytes "0414" and "0415".
bool decode_prefix041415(const Fetch& f, Mnemonic& out);
// First bytes "0900" to "1115".
bool decode_group0911(const Fetch& f, Mnemonic& out);
// First bytes with high tetrad "13" to "15", the bit test "1415" included.
bool decode_group1315(const Fetch& f, Mnemonic& out);

// The text of the bit test "1415" up to its skip target, which depends on
// the address alone and follows when this returns true.
bool bit_test_head(const Fetch& f, Mnemonic& out);

// The template row of a first byte whose text is formed from that row alone
// once the second byte is complete: "0400" to "0411", "0414", "0415" and
// the groups 09 to 11 and 13 to 15 but the bit test. Null for every other
// first byte.
struct Row;
const Row* prefix04_row(std::string_view command1);
const Row* group0911_row(std::string_view command1);
const Row* group1315_row(std::string_view command1);

}  // namespace irga5::disasm
