#pragma once
// Operand templates of the two-byte instructions. A template row is the text
// of one instruction with up to two operand fields cut into it: the text
// before the first field, the first field, the text between, the second
// field and the text after. The fields are taken from the second byte of the
// instruction and from its address; only the one row of the instruction at
// hand is ever formed.

#include <cstdint>
#include <string>
#include <string_view>

#include "disasm/fetch.h"

namespace irga5::disasm {

enum class Field : std::uint8_t {
  none,      // no field
  B2,        // the high tetrad of the second byte, copied digit for digit
  A2,        // the low tetrad of the second byte, copied digit for digit
  short_to,  // printaddress + 1 + B2: a short hop counted from the second byte
  forward,   // printaddress + 1 + (16*B2 + A2)
  backward,  // printaddress + 1 - (16*B2 + A2); may fall below zero
  skip,      // printaddress + 4: the instruction after the next one
};

struct Row {
  std::string_view before;
  Field first = Field::none;
  std::string_view between;
  Field second = Field::none;
  std::string_view after;
};

// Index 0-15 of a tetrad text "00" to "15". Only for texts that pass is_tetrad().
constexpr int tetrad_index(std::string_view t) { return (t[0] - '0') * 10 + (t[1] - '0'); }

// Decimal value of a tetrad text of one or two digits ("07" counts 7, "99"
// counts 99, "5" counts 5); -1 when the text is empty or holds anything but
// the digits "0" to "9".
int tetrad_value(std::string_view t);

// Appends a decimal integer, with a leading "-" when negative.
void append_int(Mnemonic& out, std::int64_t v);

// Appends the text of `row` for the instruction in `f`. A B2 or A2 field is
// copied as it stands, also when it is short or empty. When a target cannot
// be computed because its tetrad has no value, the whole text is
// "Unsupported command" instead.
void append_row(const Row& row, const Fetch& f, Mnemonic& out);

}  // namespace irga5::disasm
