// Source normalisation on arbitrary bytes, in UTF-8 and in KOI8-R.
//
// Invariants:
//  - the digit string holds only the ASCII digits "0" to "9";
//  - feeding the source in chunks of any size (split points taken from the
//    input, empty chunks included, and one byte at a time) gives exactly the
//    digit string of the whole source;
//  - a source of ASCII bytes gives the same digit string in both encodings,
//    and the same as a plain reading written here: lines split at "\n",
//    "\r\n" and "\r", trimmed of ASCII white space, kept when every
//    character left is a digit, padded on the left with "0" to four.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_util.h"
#include "source/normalise.h"

namespace {

using irga5::source::Normaliser;
using irga5::source::StringSink;
using irga5::text::Codec;

bool ascii_space(char ch) {
  // Tab, line feed, vertical tab, form feed, carriage return, the separator
  // controls 0x1C-0x1F and the space.
  return (ch >= 0x09 && ch <= 0x0D) || (ch >= 0x1C && ch <= 0x20);
}

void plain_line(std::string_view line, std::string& out) {
  std::size_t b = 0, e = line.size();
  while (b < e && ascii_space(line[b])) ++b;
  while (e > b && ascii_space(line[e - 1])) --e;
  if (b == e) return;
  for (std::size_t i = b; i < e; ++i)
    if (line[i] < '0' || line[i] > '9') return;
  if (e - b < 4) out.append(4 - (e - b), '0');
  out.append(line.substr(b, e - b));
}

std::string plain_ascii_reading(std::string_view src) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (src[i] != '\n' && src[i] != '\r') continue;
    plain_line(src.substr(start, i - start), out);
    if (src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < src.size()) plain_line(src.substr(start), out);
  return out;
}

std::string chunked(std::string_view src, const Codec& codec, fuzz::Chunks chunks,
                    std::size_t hold_limit = Normaliser::kHoldLimit) {
  Normaliser n(codec, hold_limit);
  std::string digits;
  StringSink sink(digits);
  for (std::size_t pos = 0; pos < src.size();) {
    const std::size_t len = chunks.next();
    n.push(src.substr(pos, len), sink);
    pos += len;
    // Memory does not grow with the line: past the hold limit a line is
    // judged as it streams.
    FUZZ_CHECK(n.held() <= hold_limit, std::to_string(n.held()));
  }
  n.finish(sink);
  return digits;
}

// The digits of `src` pushed in pieces of `piece` bytes (the whole source
// in one for 0), then an empty piece.
std::string in_pieces(std::string_view src, const Codec& codec, std::size_t piece) {
  Normaliser n(codec);
  std::string digits;
  StringSink sink(digits);
  if (piece == 0) piece = src.size() + 1;
  for (std::size_t pos = 0; pos < src.size(); pos += piece) n.push(src.substr(pos, piece), sink);
  n.push({}, sink);
  n.finish(sink);
  return digits;
}

std::string check_codec(std::string_view src, const Codec& codec) {
  const std::string whole = in_pieces(src, codec, 0);
  for (char ch : whole) FUZZ_CHECK(ch >= '0' && ch <= '9', whole);
  FUZZ_CHECK(chunked(src, codec, fuzz::Chunks(src, 17)) == whole, whole);
  FUZZ_CHECK(chunked(src, codec, fuzz::Chunks(src.substr(src.size() / 2), 300)) == whole, whole);
  FUZZ_CHECK(in_pieces(src, codec, 1) == whole, whole);
  // Lines longer than the hold limit are judged piece by piece, their
  // digits taken back when they turn out not to be code lines.
  for (std::size_t limit : {0u, 3u, 11u})
    FUZZ_CHECK(chunked(src, codec, fuzz::Chunks(src, 5), limit) == whole, whole);
  // A Normaliser is reusable after finish(): a second source through the
  // same object gives its own digit string, nothing carried over.
  Normaliser n(codec);
  std::string first, second;
  StringSink to_first(first), to_second(second);
  n.push(src, to_first);
  n.finish(to_first);
  n.push(src, to_second);
  n.finish(to_second);
  FUZZ_CHECK(first == whole && second == whole, second);
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  const std::string u = check_codec(src, fuzz::utf8());
  const std::string k = check_codec(src, fuzz::koi8r());

  bool ascii = true;
  for (unsigned char ch : src) ascii = ascii && ch < 0x80;
  if (ascii) {
    FUZZ_CHECK(u == k, u + " | " + k);
    FUZZ_CHECK(u == plain_ascii_reading(src), u);
  }
  return 0;
}
