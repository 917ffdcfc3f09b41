#pragma once
// Character properties from the Unicode database (through ICU).

#include <string>
#include <string_view>

namespace irga5::text {

// White space as source lines are trimmed of it: tab, line feed, vertical
// tab, form feed, carriage return, 0x1C-0x1F, 0x85 and every Unicode space,
// line and paragraph separator, the no-break spaces included.
bool is_space(char32_t c);

// The value 0-9 of a character whose Unicode numeric type is Decimal or
// Digit ("7", fullwidth "７", superscript "²", circled "③"), else -1.
int digit_value(char32_t c);

// Appends the UTF-8 form of one code point (lone surrogates included).
void append_utf8(std::string& out, char32_t c);

// The byte order mark, which some editors write at the start of a text
// file: no part of the text. Its UTF-8 bytes.
inline constexpr char32_t kByteOrderMark = 0xFEFF;
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace irga5::text
