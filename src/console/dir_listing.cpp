#include "console/dir_listing.h"

#include <dirent.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <cstring>

#include "text/unicode.h"

namespace irga5::console {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Characters beyond ASCII that a terminal would not show as themselves:
// controls, format characters, surrogates (the escaped bytes of a name),
// private-use and unassigned code points, and every separator and space.
bool printable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// "\x" + 2, "\u" + 4 or "\U" + 8 lowercase hex digits, the shortest that
// holds the code.
void append_escape(std::string& out, char32_t c) {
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

std::string quote_name(std::u32string_view name) {
  const bool has_single = name.find(U'\'') != std::u32string_view::npos;
  const bool has_double = name.find(U'"') != std::u32string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';

  std::string out;
  out.reserve(name.size() + 2);
  out.push_back(quote);
  for (char32_t c : name) {
    if (c == U'\\' || c == static_cast<char32_t>(quote)) {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      append_escape(out, c);
    } else if (c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else if (printable(c)) {
      text::append_utf8(out, c);
    } else {
      append_escape(out, c);
    }
  }
  out.push_back(quote);
  return out;
}

DirectoryStream::~DirectoryStream() {
  if (dir_ != nullptr) closedir(dir_);
}

int DirectoryStream::open(const char* dir) {
  dir_ = opendir(dir);
  return dir_ == nullptr ? errno : 0;
}

int DirectoryStream::write_line(const text::Codec& codec, const std::function<void(std::string_view)>& put) {
  put("[");
  bool first = true;
  std::string piece;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir_);
    if (e == nullptr) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    piece = first ? "" : ", ";
    first = false;
    piece += quote_name(codec.decode_escaped(e->d_name));
    put(piece);
  }
  if (errno != 0) return errno;
  put("]");
  return 0;
}

}  // namespace irga5::console
