/*
 * Turns a name into UTF-8 text that stays on one line. shown_name() decodes the bytes through the
 * codec, and append_escaped() picks a form for each code point. ASCII is settled by comparisons
 * alone; what lies beyond it is judged by its ICU category in printable().
 */
#include "text/shown_name.h"

#include <unicode/uchar.h>

#include "text/unicode.h"

namespace irga5::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Characters beyond ASCII that a terminal would not show as themselves.
bool printable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    // The plain space never gets here: append_escaped() has already written it as ASCII.
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// "\x" + 2, "\u" + 4 or "\U" + 8 lowercase hex digits, the shortest that
// holds the code.
void append_code(std::string& out, char32_t c) {
  int digits;
  if (c < 0x100) {
    out += "\\x";
    digits = 2;
  } else if (c < 0x10000) {
    out += "\\u";
    digits = 4;
  } else {
    out += "\\U";
    digits = 8;
  }
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
}

}  // namespace

void append_escaped(std::string& out, std::u32string_view name, char32_t quote) {
  for (char32_t c : name) {
    if (c == U'\\' || (quote != 0 && c == quote)) {
      out.push_back('\\');
      // The cast keeps one byte, so `quote` has to be ASCII.
      out.push_back(static_cast<char>(c));
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      append_code(out, c);
    } else if (c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else if (printable(c)) {
      append_utf8(out, c);
    } else {
      append_code(out, c);
    }
  }
}

std::string shown_name(std::string_view bytes, const Codec& codec) {
  if (bytes.empty()) return "''";
  std::string out;
  out.reserve(bytes.size());
  append_escaped(out, codec.decode_escaped(bytes));
  return out;
}

}  // namespace irga5::text
