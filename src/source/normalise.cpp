#include "source/normalise.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/unicode.h"

namespace irga5::source {
namespace {

// What an ASCII character is to the code-line rule: its digit value, or
// one of these. White space comes from the same Unicode property as
// text::is_space, so that an ASCII line needs no ICU call.
constexpr signed char kSpace = -1;
constexpr signed char kOther = -2;

const std::array<signed char, 128>& ascii_kind() {
  static const std::array<signed char, 128> table = [] {
    std::array<signed char, 128> t{};
    for (int c = 0; c < 128; ++c)
      t[c] = c >= '0' && c <= '9' ? static_cast<signed char>(c - '0') : u_isspace(c) != 0 ? kSpace : kOther;
    return t;
  }();
  return table;
}

// Four bytes at once, each a lane of a 32-bit word.
constexpr std::uint32_t kLanes = 0x01010101u;
constexpr std::uint32_t kLaneHigh = 0x80808080u;

inline std::uint32_t load4(const char* p) {
  std::uint32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

// Whether all four bytes are ASCII digits: a byte below "0" borrows into
// its high bit, one above "9" carries into it (or, from 0xBA on, was
// already past 0x80 below "0"); the lowest byte that is no digit is always
// marked.
inline bool four_digits(const char* p) {
  const std::uint32_t x = load4(p);
  return (((x - kLanes * '0') | (x + kLanes * (0x80 - '9' - 1))) & kLaneHigh) == 0;
}

// How many bytes come before the first "\n" or "\r": all of them when
// there is none.
std::size_t line_length(std::string_view bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && bytes[n] != '\n' && bytes[n] != '\r') ++n;
  return n;
}

}  // namespace

// Digits on their way to the sink: staged in the Normaliser's buffer and
// handed on in one call when it is full and when the push() or finish()
// ends, so that a run of short lines costs one call. It lives on the stack
// of that call, its cursor in a register.
class Normaliser::Out {
 public:
  Out(char* stage, DigitSink& sink) : begin_(stage), at_(stage), sink_(sink) {}

  // A few digits at a time: never more than a group.
  void put(std::string_view digits) {
    if (digits.size() > static_cast<std::size_t>(begin_ + kStageSize - at_)) [[unlikely]] flush();
    std::memcpy(at_, digits.data(), digits.size());
    at_ += digits.size();
  }
  // Takes back the last `count` digits put, staged or handed on.
  void take_back(std::uint64_t count) {
    const auto staged = std::min(count, static_cast<std::uint64_t>(at_ - begin_));
    at_ -= staged;
    if (count > staged) sink_.retract(count - staged);
  }
  // Lines that are a bare code group, four ASCII digits and "\n", from
  // `p` on, as many as come one after another: their digits go on as
  // they are. Returns where they end.
  // Performance-critical: sees most lines of a source.
  const char* put_bare_groups(const char* p, const char* end) {
    for (;;) {
      const auto lines = std::min(static_cast<std::size_t>(end - p) / 5,
                                  static_cast<std::size_t>(begin_ + kStageSize - at_) / 4);
      const char* const stop = p + 5 * lines;
      char* at = at_;
      while (p != stop && p[4] == '\n' && four_digits(p)) {
        std::memcpy(at, p, 4);
        at += 4;
        p += 5;
      }
      at_ = at;
      if (p != stop || end - p < 5) return p;
      flush();  // the stage is full
    }
  }
  void flush() {
    if (at_ == begin_) return;
    sink_.append(std::string_view(begin_, static_cast<std::size_t>(at_ - begin_)));
    at_ = begin_;
  }

 private:
  char* const begin_;
  char* at_;
  DigitSink& sink_;
};

void Normaliser::push(std::string_view bytes, DigitSink& sink) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (p == end) return;
  if (after_cr_ && *p == '\n') ++p;  // the second half of a "\r\n"
  after_cr_ = false;

  // Past the line end at eol. A "\r" that ends the piece may have its
  // "\n" in the next one.
  const auto next_line = [&](const char* eol) {
    p = eol + 1;
    if (*eol == '\r') {
      if (p == end)
        after_cr_ = true;
      else if (*p == '\n')
        ++p;
    }
  };

  if (!pending_.empty() || long_line_) {
    // The line begun in an earlier piece: it ends at the first line end.
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    const std::size_t n = line_length(rest);
    if (n == rest.size()) {
      hold(rest, sink);
      return;
    }
    if (shape_ != Shape::bad) pending_.append(rest.substr(0, n));
    take_held(Part::rest, sink);
    next_line(p + n);
  }
  Out out(stage_, sink);
  while (p < end) {
    if (ascii_) {
      const char* const from = p;
      p = out.put_bare_groups(p, end);
      if (p != from) at_start_ = false;
      if (p == end) break;
    }
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    const std::size_t n = take(rest, Part::head, out);
    if (n == rest.size()) [[unlikely]] {
      out.flush();
      hold(rest, sink);  // the line goes on in the next piece
      return;
    }
    next_line(p + n);
  }
  out.flush();
}

void Normaliser::finish(DigitSink& sink) {
  if (!pending_.empty() || long_line_) take_held(Part::rest, sink);
  after_cr_ = false;
  at_start_ = true;
}

void Normaliser::hold(std::string_view bytes, DigitSink& sink) {
  if (shape_ == Shape::bad) return;  // the rest of a line that is no code line: skipped unseen
  pending_.append(bytes);
  if (pending_.size() <= hold_limit_) return;
  // Too long to hold: judged a piece at a time from here on.
  long_line_ = true;
  take_held(Part::more, sink);
}

void Normaliser::take_held(Part part, DigitSink& sink) {
  Out out(stage_, sink);
  take(pending_, part, out);
  out.flush();
  pending_.clear();  // keeps its capacity for the next line
}

[[gnu::always_inline]] inline std::size_t Normaliser::take(std::string_view bytes, Part part, Out& out) {
  if (part == Part::head) {
    // Most lines of a source are a bare code group, four ASCII digits and
    // the line end: they go on as they are.
    if (bytes.size() > kGroupWidth && (bytes[kGroupWidth] == '\n' || bytes[kGroupWidth] == '\r') && ascii_ &&
        four_digits(bytes.data())) [[likely]] {
      out.put(bytes.substr(0, kGroupWidth));
      at_start_ = false;
      return kGroupWidth;
    }
    const std::size_t n = line_length(bytes);
    if (n == bytes.size()) return n;  // not ended: held, judged later
    bytes = bytes.substr(0, n);
  }
  const bool last = part != Part::more;

  if (shape_ != Shape::bad) {
    // Plain ASCII needs no decoder. From the first byte beyond it on, the
    // rest of the line goes through one, which completes a character cut
    // between two pieces.
    std::size_t i = 0;
    if (!decoding_ && ascii_) {
      const auto& kind = ascii_kind();
      for (; i < bytes.size() && shape_ != Shape::bad; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) {
          decoding_ = true;
          break;
        }
        step(kind[b] == kSpace, kind[b], out);
      }
      if (i > 0) at_start_ = false;
    } else {
      decoding_ = true;
    }
    if (decoding_ && shape_ != Shape::bad) {
      if (!decoder_.decode(bytes.substr(i), last, scratch_)) {
        shape_ = Shape::bad;  // not valid in the encoding: not a code line
      } else {
        for (char32_t c : scratch_) {
          if (at_start_) {
            at_start_ = false;
            // A byte-order mark is skipped at the very start of the source
            // only; anywhere else it is an ordinary character.
            if (c == text::kByteOrderMark) continue;
          }
          step(text::is_space(c), text::digit_value(c), out);
          if (shape_ == Shape::bad) break;
        }
      }
    }
    // The digits already handed on are taken back.
    if (shape_ == Shape::bad && digits_seen_ >= kGroupWidth) out.take_back(digits_seen_);
  }
  if (last) end_line(out);
  return bytes.size();
}

inline void Normaliser::step(bool space, int digit, Out& out) {
  if (space) {
    if (shape_ == Shape::digits) shape_ = Shape::trail;
    return;
  }
  if (digit < 0 || shape_ == Shape::trail) {
    shape_ = Shape::bad;
    return;
  }
  shape_ = Shape::digits;
  // Digits of every script go into the digit string as ASCII digits. The
  // first three wait: until the fourth comes, the line may still need
  // padding.
  const char d = static_cast<char>('0' + digit);
  if (digits_seen_ < kGroupWidth - 1) {
    first_digits_[digits_seen_] = d;
  } else {
    if (digits_seen_ == kGroupWidth - 1) out.put(std::string_view(first_digits_, kGroupWidth - 1));
    out.put(std::string_view(&d, 1));
  }
  ++digits_seen_;
}

inline void Normaliser::end_line(Out& out) {
  // A code line shorter than a group is padded on the left with "0"; the
  // width counts characters, not bytes.
  if (shape_ != Shape::bad && digits_seen_ > 0 && digits_seen_ < kGroupWidth) {
    out.put(std::string_view("000", kGroupWidth - digits_seen_));
    out.put(std::string_view(first_digits_, digits_seen_));
  }
  if (decoding_) decoder_.reset();
  decoding_ = false;
  long_line_ = false;
  shape_ = Shape::lead;
  digits_seen_ = 0;
  at_start_ = false;  // the line end itself has been read
}


}  // namespace irga5::source
