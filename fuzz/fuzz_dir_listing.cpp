// The directory listing line on arbitrary name bytes, in UTF-8 and KOI8-R.
//
// Invariants:
//  - a quoted name is one line of well-formed UTF-8 with no raw control
//    character at all, that starts and ends with the same quote: double
//    quotes exactly when the name holds a single quote and no double quote;
//  - read back with the quoting rules (\\, \', \", \t, \n, \r, \xNN, \uNNNN,
//    \UNNNNNNNN, everything else UTF-8; the enclosing quote never bare
//    inside), it gives the decoded name code point for code point, and
//    turning the code points 0xDC80-0xDCFF back into bytes and encoding the
//    rest in the codec gives the original bytes;
//  - every escape is needed and the shortest: \x only for controls, 0x7F and
//    characters above ASCII, \u only from 0x100, \U only from 0x10000;
//  - the directory line that DirectoryStream::write_line makes of a real
//    directory holding several of these names as files is "[", the quoted
//    names each once, joined by ", ", and "]": one line, whatever the order
//    in which the directory hands them out.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/dir_listing.h"
#include "fuzz_util.h"
#include "text/unicode.h"

namespace {

using irga5::text::Codec;

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;  // the program writes lowercase hex digits only
}

// Reads a quoted name back into code points.
std::u32string unquote(std::string_view q) {
  FUZZ_CHECK(q.size() >= 2, q);
  const char quote = q.front();
  FUZZ_CHECK(quote == '\'' || quote == '"', q);
  FUZZ_CHECK(q.back() == quote, q);
  std::u32string out;
  const std::string_view body = q.substr(1, q.size() - 2);
  for (std::size_t i = 0; i < body.size();) {
    const char ch = body[i];
    FUZZ_CHECK(ch != quote, q);  // the enclosing quote is always escaped
    if (ch != '\\') {
      char32_t c;
      const std::size_t len = fuzz::utf8_next(body, i, c);
      FUZZ_CHECK(len != 0, q);
      // One line: no raw control (C0, 0x7F, C1) and no line or paragraph
      // separator.
      FUZZ_CHECK(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0), q);
      FUZZ_CHECK(c != 0x2028 && c != 0x2029, q);
      out.push_back(c);
      i += len;
      continue;
    }
    FUZZ_CHECK(i + 1 < body.size(), q);  // a lone backslash before the closing quote
    const char kind = body[i + 1];
    i += 2;
    int digits = 0;
    switch (kind) {
      case '\\': out.push_back(U'\\'); continue;
      case '\'': out.push_back(U'\''); continue;
      case '"': out.push_back(U'"'); continue;
      case 't': out.push_back(U'\t'); continue;
      case 'n': out.push_back(U'\n'); continue;
      case 'r': out.push_back(U'\r'); continue;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: fuzz::fail(__FILE__, __LINE__, "known escape", q);
    }
    FUZZ_CHECK(i + digits <= body.size(), q);
    char32_t c = 0;
    for (int k = 0; k < digits; ++k) {
      const int v = hex_value(body[i + k]);
      FUZZ_CHECK(v >= 0, q);
      c = c * 16 + static_cast<char32_t>(v);
    }
    i += digits;
    if (digits == 2) {
      FUZZ_CHECK(c < 0x20 || c >= 0x7F, q);
      FUZZ_CHECK(c != '\t' && c != '\n' && c != '\r', q);  // these have their own escapes
    }
    if (digits == 4) FUZZ_CHECK(c >= 0x100, q);
    if (digits == 8) FUZZ_CHECK(c >= 0x10000 && c <= 0x10FFFF, q);
    out.push_back(c);
  }
  return out;
}

// The bytes of a name from its code points: an escaped byte back as that
// byte, every other character encoded in the codec.
std::string reencode(const std::u32string& name, const Codec& codec) {
  std::string out;
  for (char32_t c : name) {
    if (c >= 0xDC80 && c <= 0xDCFF) {
      out.push_back(static_cast<char>(c - 0xDC00));
      continue;
    }
    FUZZ_CHECK(!(c >= 0xD800 && c <= 0xDFFF), std::string_view());  // no other lone surrogate
    std::string utf8;
    irga5::text::append_utf8(utf8, c);
    if (codec.utf8()) {
      out += utf8;
    } else {
      const std::string bytes = codec.encode(utf8);
      FUZZ_CHECK(bytes != "?" || c == U'?', utf8);  // the character has a byte of its own
      out += bytes;
    }
  }
  return out;
}

void check(std::string_view raw, const Codec& codec) {
  const std::u32string name = codec.decode_escaped(raw);
  const std::string q = irga5::console::quote_name(name);
  FUZZ_CHECK(fuzz::valid_utf8(q), q);

  const bool has_single = raw.find('\'') != std::string_view::npos;
  const bool has_double = raw.find('"') != std::string_view::npos;
  FUZZ_CHECK(q.front() == (has_single && !has_double ? '"' : '\''), q);

  const std::u32string back = unquote(q);
  FUZZ_CHECK(back == name, q);
  FUZZ_CHECK(reencode(back, codec) == raw, q);
}

// A scratch directory beside the fuzz target (under its build directory),
// emptied for every input and removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                        "dir-listing-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr, tmpl);
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  void clear() const {
    for (const auto& e : std::filesystem::directory_iterator(path_)) std::filesystem::remove(e.path());
  }

 private:
  std::filesystem::path path_;
};

// The directory line of a directory holding `names`, checked against the
// quoted names.
void check_line(const ScratchDir& dir, const std::set<std::string>& names, const Codec& codec) {
  irga5::console::DirectoryStream stream;
  FUZZ_CHECK(stream.open(dir.path().c_str()) == 0, std::string_view());
  std::vector<std::string> pieces;
  FUZZ_CHECK(stream.write_line(codec, [&](std::string_view piece) { pieces.emplace_back(piece); }) == 0,
             std::string_view());
  std::string line;
  for (const std::string& p : pieces) line += p;
  FUZZ_CHECK(line.find('\n') == std::string::npos, line);
  FUZZ_CHECK(pieces.size() == names.size() + 2, line);
  FUZZ_CHECK(pieces.front() == "[" && pieces.back() == "]", line);

  std::multiset<std::string> expected;
  for (const std::string& n : names) expected.insert(irga5::console::quote_name(codec.decode_escaped(n)));
  std::multiset<std::string> shown;
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    std::string_view p = pieces[i];
    if (i > 1) {
      FUZZ_CHECK(p.starts_with(", "), line);
      p.remove_prefix(2);
    }
    shown.emplace(p);
  }
  FUZZ_CHECK(shown == expected, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  check(raw, fuzz::utf8());
  check(raw, fuzz::koi8r());

  // Several names, the input cut at "/" and NUL, which no file name holds,
  // made files of a directory; "." and ".." and names too long for a file
  // are left out.
  static const ScratchDir dir;
  dir.clear();
  std::set<std::string> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= raw.size(); ++i) {
    if (i < raw.size() && raw[i] != '/' && raw[i] != '\0') continue;
    const std::string name(raw.substr(start, i - start));
    start = i + 1;
    if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) continue;
    const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    FUZZ_CHECK(fd >= 0 || errno == EEXIST, name);
    if (fd >= 0) close(fd);
    names.insert(name);
  }
  check_line(dir, names, fuzz::utf8());
  check_line(dir, names, fuzz::koi8r());
  return 0;
}
