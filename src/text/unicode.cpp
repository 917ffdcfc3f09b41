#include "text/unicode.h"

#include <unicode/uchar.h>

namespace irga5::text {

// ICU's u_isspace is exactly the set wanted for trimming: unlike
// u_isUWhiteSpace it has the separator controls 0x1C-0x1F, and unlike
// u_isWhitespace it has the no-break spaces.
bool is_space(char32_t c) { return u_isspace(static_cast<UChar32>(c)) != 0; }

int digit_value(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  const int32_t type = u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE);
  if (type != U_NT_DECIMAL && type != U_NT_DIGIT) return -1;
  const double v = u_getNumericValue(cp);
  if (v < 0 || v > 9) return -1;
  return static_cast<int>(v);
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace irga5::text
