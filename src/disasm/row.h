#pragma once
// The description of one instruction's text: a template row. A row is the
// text of the instruction with up to three operand fields cut into it: the
// text before, the first field, the text between, the second field, the
// text after and, for the bit test alone, a last field. A row with only
// text is a fixed mnemonic. The fields come from the second byte of the
// instruction and from its address.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace irga5::disasm {

enum class Field : std::uint8_t {
  none,  // no field
  B2,    // the high tetrad of the second byte, copied digit for digit
  A2,    // the low tetrad of the second byte, copied digit for digit
  // Fields computed from the values of the tetrads:
  bit,       // B2 - 8: the bit number of BBIS
  short_to,  // printaddress + 1 + B2: a short hop counted from the second byte
  forward,   // printaddress + 1 + (16*B2 + A2)
  backward,  // printaddress + 1 - (16*B2 + A2); may fall below zero
  skip,      // printaddress + 4: the instruction after the next one
};

// True for the fields that are the address of another instruction: the
// branches of the program.
constexpr bool is_target(Field f) {
  return f == Field::short_to || f == Field::forward || f == Field::backward || f == Field::skip;
}

// A text of a row, kept in a fixed width so that it is copied in one move;
// the width is checked when the tables are compiled.
template <std::size_t Width>
struct Text {
  char chars[Width] = {};
  std::uint8_t size = 0;

  constexpr Text() = default;
  constexpr Text(std::string_view s) : size(static_cast<std::uint8_t>(s.size())) {
    if (s.size() > Width) throw "text wider than its column";  // stops the compilation of a table
    for (std::size_t i = 0; i < s.size(); ++i) chars[i] = s[i];
  }
  constexpr std::string_view view() const { return {chars, size}; }
};

struct Row {
  Text<23> before;
  Field first = Field::none;
  Text<7> between;
  Field second = Field::none;
  Text<7> after;
  Field last = Field::none;
  // The values of tetrads that the computed fields take: kHighValue,
  // kBothValues or 0.
  std::uint8_t values = 0;
  static constexpr std::uint8_t kHighValue = 1, kBothValues = 3;
  // True for a row with only text: a fixed mnemonic.
  bool plain = true;
  // True for a row whose fields are at most tetrads copied as they stand:
  // its text is its texts and the tetrads, with nothing computed.
  bool copies = true;
  // The field that is a branch target, or Field::none: no row has more
  // than one.
  Field target = Field::none;

  constexpr Row() = default;
  constexpr Row(std::string_view before_, Field first_ = Field::none, std::string_view between_ = {},
                Field second_ = Field::none, std::string_view after_ = {}, Field last_ = Field::none)
      : before(before_), first(first_), between(between_), second(second_), after(after_), last(last_) {
    plain = first == Field::none && second == Field::none && last == Field::none && between.size == 0 &&
            after.size == 0;
    for (Field f : {first, second, last}) {
      if (f > Field::A2) copies = false;
      if (is_target(f)) target = f;
      if (f == Field::bit || f == Field::short_to) values |= kHighValue;
      if (f == Field::forward || f == Field::backward) values |= kBothValues;
    }
  }
  // A fixed mnemonic: a row with only text.
  template <std::size_t N>
  constexpr Row(const char (&text)[N]) : Row(std::string_view(text, N - 1)) {}

  // True for the empty rows that fill the places of a table without an
  // instruction.
  constexpr bool empty() const { return before.size == 0 && first == Field::none; }
};

// The field of `row` that is a branch target, or Field::none.
constexpr Field target_field(const Row& row) { return row.target; }

template <std::size_t N>
using Texts = std::array<std::string_view, N>;
template <std::size_t N>
using Rows = std::array<Row, N>;

// The machine's own text for a code it does not know.
inline constexpr std::string_view kUnsupported = "Unsupported command";

// Short names for the cells of the tables' rows.
namespace cells {
inline constexpr Field NONE = Field::none;
inline constexpr Field B2 = Field::B2;
inline constexpr Field A2 = Field::A2;
inline constexpr Field BIT = Field::bit;
inline constexpr Field SHORT = Field::short_to;
inline constexpr Field FORWARD = Field::forward;
inline constexpr Field BACKWARD = Field::backward;
inline constexpr Field SKIP = Field::skip;
// A second byte that the machine does not know.
inline constexpr Row U = Row(kUnsupported);
}  // namespace cells

}  // namespace irga5::disasm
