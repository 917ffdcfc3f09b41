#pragma once
// A statement of the assembler's source folded into its canonical form in
// one pass over the line, as the encoder compares texts (encoder.h): any
// run of spaces and tabs as one space and none at the end, ASCII letters
// in capitals. The statement ends at the first ';' of the line, or at its
// end.
//
// The pass takes only what it can fold on its own: printable ASCII, tabs
// and spaces. A statement with any other byte (a control character, ':',
// or anything beyond ASCII, such as the minus sign U+2212 that the long
// way reads as '-'), or one whose canonical form is longer than kRoom, is
// left to the long way: canonical() in encoder.h, which makes the same
// text of everything this pass takes.
//
// Performance-critical: runs once per statement of the source.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace irga5::assemble {

struct Folded {
  // Room for the longest text with a target and a label name of some
  // twenty letters.
  static constexpr std::size_t kRoom = 48;
  // The canonical text, then bytes that mean nothing: a word or a key can
  // be read from any byte of the text (Key::of_padded reads 24).
  char canon[kRoom + 48];
  std::size_t size = 0;
  const char* stop = nullptr;  // where the statement ends in the line: its ';' or the line's end
};

namespace fold_detail {

// Each byte as the pass takes it: a blank as ' ', a letter in capitals,
// ';' as itself, and 0 for a byte it leaves to the long way.
struct ByteTable {
  char to[256] = {};
  constexpr ByteTable() {
    for (int c = 0x21; c < 0x7F; ++c) to[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    to[static_cast<unsigned char>(' ')] = to[static_cast<unsigned char>('\t')] = ' ';
    to[static_cast<unsigned char>(':')] = 0;
  }
};
inline constexpr ByteTable kBytes;

// Eight bytes at a time: the high bit of each byte of a word that is of a
// given kind.
inline constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
constexpr std::uint64_t zero_bytes(std::uint64_t x) { return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh; }
constexpr std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) { return zero_bytes(w ^ (kOnes * c)); }
// Bytes from `lo` up to, not including, `hi` (both at most 0x80) of a word
// whose bytes are all below 0x80.
constexpr std::uint64_t bytes_between(std::uint64_t w7, unsigned char lo, unsigned char hi) {
  return (w7 + kOnes * (0x80 - lo)) & ~(w7 + kOnes * (0x80 - hi)) & kHigh;
}
// The first `n` (0 to 8) bytes of a word, as their high bits.
constexpr std::uint64_t first_bytes(std::size_t n) { return n >= 8 ? kHigh : kHigh & ((std::uint64_t{1} << (8 * n)) - 1); }

// Folds the bytes from `p` on, a byte at a time, until a ';', `end` or
// `limit` bytes: `blank` tells that the text so far ends in a blank
// (written, and taken back when nothing follows). Returns where it
// stopped.
inline const char* fold_bytes(const char* p, const char* end, std::size_t limit, char* out, std::size_t& n,
                              bool& blank, bool& bad) {
  for (const char* const last = end - p > static_cast<std::ptrdiff_t>(limit) ? p + limit : end; p < last; ++p) {
    const char c = kBytes.to[static_cast<unsigned char>(*p)];
    if (c == ';') break;
    const bool b = c == ' ';
    out[n] = c;  // a blank after a blank is written over by the next byte
    n += !(b && blank);
    blank = b;
    bad |= c == 0;
  }
  return p;
}

}  // namespace fold_detail

// Where the statement that begins at `p` ends: its ';' or `end`; and, in
// `text_end`, the end of its text without the blanks at its end.
inline const char* statement_end(const char* p, const char* end, const char*& text_end) {
  using namespace fold_detail;
  const char* last = p;
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const std::uint64_t semicolons = bytes_equal(w, ';');
      const std::size_t size = semicolons != 0 ? static_cast<std::size_t>(std::countr_zero(semicolons)) / 8 : 8;
      const std::uint64_t text = ~(bytes_equal(w, ' ') | bytes_equal(w, '\t')) & first_bytes(size);
      if (text != 0) last = p + 8 - std::countl_zero(text) / 8;
      if (semicolons != 0) {
        text_end = last;
        return p + size;
      }
    }
  }
  for (; p < end && *p != ';'; ++p)
    if (*p != ' ' && *p != '\t') last = p + 1;
  text_end = last;
  return p;
}

// The end of the text [p, stop) without the blanks at its end.
inline const char* trim_blanks(const char* p, const char* q) {
  using namespace fold_detail;
  if constexpr (std::endian::native == std::endian::little) {
    for (; q - p >= 8; q -= 8) {
      std::uint64_t w;
      std::memcpy(&w, q - 8, 8);
      const std::uint64_t text = ~(bytes_equal(w, ' ') | bytes_equal(w, '\t')) & kHigh;
      if (text != 0) return q - std::countl_zero(text) / 8;  // the last byte in memory is the word's highest
    }
  }
  while (q > p && (q[-1] == ' ' || q[-1] == '\t')) --q;
  return q;
}

// Folds the statement that begins at `p` (not a blank) and runs to the
// first ';' before `end`, or to `end`, into `f`. False when it is left to
// the long way; f.stop is then still where the statement ends.
inline bool fold(const char* p, const char* end, Folded& f) {
  using namespace fold_detail;
  char* const out = f.canon;
  std::size_t n = 0;
  bool blank = false;  // a blank waits for a byte that is not one
  bool bad = false;
  if constexpr (std::endian::native == std::endian::little) {
    // A word at a time while the line holds eight bytes more. A word whose
    // bytes are blanks, then a text with no blank after a blank, then
    // blanks, gives a space (where a text went before), the text, and a
    // blank that waits. A word with any other byte goes a byte at a time.
    while (end - p >= 8 && n <= Folded::kRoom) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const std::uint64_t semicolons = bytes_equal(w, ';');
      const std::size_t size = semicolons != 0 ? static_cast<std::size_t>(std::countr_zero(semicolons)) / 8 : 8;
      const std::uint64_t in = first_bytes(size);
      const std::uint64_t w7 = w & ~kHigh;
      const std::uint64_t blanks = bytes_equal(w, ' ') & in;
      const std::uint64_t text = ~blanks & in;
      const std::uint64_t odd = ((w & kHigh) | (~(w7 + kOnes * (0x80 - 0x20)) & kHigh) | bytes_equal(w, 0x7F) |
                                 bytes_equal(w, ':')) &
                                in;
      const std::uint64_t twice = blanks & (blanks << 8);  // a blank after a blank in the word
      if (text == 0) {
        blank = blank || size != 0;
      } else {
        const std::size_t lead = static_cast<std::size_t>(std::countr_zero(text)) / 8;
        const std::size_t last = 8 - static_cast<std::size_t>(std::countl_zero(text)) / 8;  // after the text's last byte
        if ((odd | (twice & first_bytes(last) & ~first_bytes(lead))) != 0) {
          if (blank) out[n++] = ' ';
          fold_bytes(p, end, size, out, n, blank, bad);
          if (blank) --n;  // it waits again
        } else {
          out[n] = ' ';
          n += n != 0 && (blank || lead != 0);
          w ^= bytes_between(w7, 'a', 'z' + 1) >> 2;
          w >>= 8 * lead;
          std::memcpy(out + n, &w, 8);
          n += last - lead;
          blank = last < size;
        }
      }
      if (semicolons != 0) {
        f.stop = p + size;
        f.size = n;
        return !bad && n <= Folded::kRoom;
      }
      p += 8;
    }
  }
  if (blank) out[n++] = ' ';
  f.stop = fold_bytes(p, end, Folded::kRoom + 1 - std::min(n, Folded::kRoom + 1), out, n, blank, bad);
  if (f.stop != end && *f.stop != ';') {
    // Longer than any text the pass takes: the long way, from the ';'.
    const void* semicolon = std::memchr(f.stop, ';', static_cast<std::size_t>(end - f.stop));
    f.stop = semicolon != nullptr ? static_cast<const char*>(semicolon) : end;
    return false;
  }
  if (blank) --n;  // no blank at the end
  f.size = n;
  return !bad && n <= Folded::kRoom;
}

}  // namespace irga5::assemble
