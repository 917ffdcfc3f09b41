#pragma once
// Helpers shared by the fuzz targets: a check that reports and aborts (so
// libFuzzer keeps the input as a crash), strict UTF-8 reading, the two
// codecs every target runs through, and chunk sizes taken from the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "text/codec.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail (%zu bytes): ", detail.size());
    for (unsigned char ch : detail.substr(0, 400)) {
      if (ch >= 0x20 && ch < 0x7F && ch != '\\')
        std::fputc(ch, stderr);
      else
        std::fprintf(stderr, "\\x%02x", ch);
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

// CHECK(condition, detail): detail is a string_view shown when it fails.
#define FUZZ_CHECK(cond, detail) \
  do {                           \
    if (!(cond)) ::fuzz::fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (0)

// Reads one well-formed UTF-8 sequence at s[i]: returns its length and sets
// `c`, or returns 0 for anything else (overlong, surrogate, beyond U+10FFFF,
// truncated). Written here independently of the program's own reader.
inline std::size_t utf8_next(std::string_view s, std::size_t i, char32_t& c) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const std::size_t n = s.size() - i;
  if (n == 0) return 0;
  const unsigned char b0 = b(0);
  std::size_t len;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

// True when the whole of `s` is well-formed UTF-8.
inline bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    const std::size_t len = utf8_next(s, i, c);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

inline const irga5::text::Codec& codec(const char* name) {
  std::string error;
  std::unique_ptr<irga5::text::Codec> c = irga5::text::Codec::open(name, &error);
  if (!c) fail(__FILE__, __LINE__, "codec opens", error);
  return *c.release();  // lives for the whole fuzzing process
}

inline const irga5::text::Codec& utf8() {
  static const irga5::text::Codec& c = codec("UTF-8");
  return c;
}

inline const irga5::text::Codec& koi8r() {
  static const irga5::text::Codec& c = codec("KOI8-R");
  return c;
}

// Sizes of the chunks a stream is fed in, taken from the input itself so
// that the fuzzer steers the split points: 0 (an empty chunk) to `max`.
class Chunks {
 public:
  Chunks(std::string_view seed, std::size_t max) : seed_(seed), max_(max) {}
  std::size_t next() {
    if (seed_.empty()) return 1;
    const auto b = static_cast<unsigned char>(seed_[i_++ % seed_.size()]);
    return (b ^ static_cast<unsigned char>(i_ * 0x9D)) % (max_ + 1);
  }

 private:
  std::string_view seed_;
  std::size_t max_;
  std::size_t i_ = 0;
};

}  // namespace fuzz
