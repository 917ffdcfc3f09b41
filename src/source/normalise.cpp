#include "source/normalise.h"

#include <unicode/uchar.h>

#include <array>
#include <cstring>

#include "text/unicode.h"

namespace irga5::source {
namespace {

constexpr std::size_t kGroupWidth = 4;  // digits of one code group
constexpr char32_t kByteOrderMark = 0xFEFF;

// The white space among the ASCII characters, taken from the same Unicode
// property as text::is_space, so that an ASCII line needs no ICU call.
const std::array<bool, 128>& ascii_space() {
  static const std::array<bool, 128> table = [] {
    std::array<bool, 128> t{};
    for (int c = 0; c < 128; ++c) t[c] = u_isspace(c) != 0;
    return t;
  }();
  return table;
}

// What push() needs to know of a byte: whether it ends a line, and whether
// it is anything but an ASCII digit.
constexpr unsigned kLineEnd = 1;
constexpr unsigned kNotDigit = 2;

constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    if (b < '0' || b > '9') t[b] |= kNotDigit;
    if (b == '\n' || b == '\r') t[b] |= kLineEnd;
  }
  return t;
}();

// Four ASCII digits followed by "\n".
// Performance-critical: tried on every line of the source.
inline bool is_digit(char ch) { return static_cast<unsigned char>(ch - '0') <= 9; }
inline bool is_bare_group(const char* p) {
  return p[4] == '\n' && is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3]);
}

bool is_ascii(std::string_view bytes) {
  for (char ch : bytes)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

}  // namespace

void Normaliser::push(std::string_view bytes, DigitSink& digits) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (p == end) return;
  if (after_cr_ && *p == '\n') ++p;  // the second half of a "\r\n"
  after_cr_ = false;

  while (p < end) {
    // Most lines of a source are a bare code group: four ASCII digits and
    // "\n". Runs of them are copied through a small staging buffer.
    if (pending_.empty() && long_ == Long::none && codec_.ascii_compatible() && end - p >= 5 &&
        is_bare_group(p)) {
      first_line_ = false;
      char staged[4096];
      std::size_t n = 0;
      do {
        std::memcpy(staged + n, p, 4);
        n += 4;
        p += 5;
        if (n == sizeof staged) {
          digits.append(std::string_view(staged, n));
          n = 0;
        }
      } while (end - p >= 5 && is_bare_group(p));
      digits.append(std::string_view(staged, n));
      continue;
    }
    // Find the line end, noting on the way whether anything but an ASCII
    // digit occurs.
    const char* eol = p;
    unsigned seen = 0;
    for (; eol < end; ++eol) {
      const unsigned k = kByteClass[static_cast<unsigned char>(*eol)];
      if (k & kLineEnd) break;
      seen |= k;
    }
    if (eol == end) {
      hold(std::string_view(p, static_cast<std::size_t>(end - p)), digits);  // the line goes on
      return;
    }
    if (!pending_.empty() || long_ != Long::none) {
      end_line(std::string_view(p, static_cast<std::size_t>(eol - p)), digits);
    } else if (seen == 0 && eol != p && codec_.ascii_compatible()) {
      first_line_ = false;
      const auto width = static_cast<std::size_t>(eol - p);
      if (width < kGroupWidth) digits.append(std::string_view("000", kGroupWidth - width));
      digits.append(std::string_view(p, width));
    } else {
      line(std::string_view(p, static_cast<std::size_t>(eol - p)), digits);
    }
    p = eol + 1;
    if (*eol == '\r') {
      if (p == end) {
        after_cr_ = true;
        return;
      }
      if (*p == '\n') ++p;
    }
  }
}

void Normaliser::finish(DigitSink& digits) {
  if (!pending_.empty() || long_ != Long::none) end_line({}, digits);
  pending_.clear();
  after_cr_ = false;
  first_line_ = true;
}

void Normaliser::hold(std::string_view bytes, DigitSink& out) {
  if (long_ == Long::bad) return;  // the rest of a line that is no code line: skipped unseen
  pending_.append(bytes);
  if (pending_.size() <= hold_limit_) return;
  // Too long to hold: judged a piece at a time from here on.
  if (long_ == Long::none) {
    long_ = Long::lead;
    long_first_ = first_line_;
    first_line_ = false;
  }
  std::string staged;
  judge_held(false, staged);
  if (long_ == Long::bad) {
    out.retract(handed_on_);
    handed_on_ = 0;
    return;
  }
  out.append(staged);
  handed_on_ += staged.size();
}

void Normaliser::judge_held(bool last, std::string& staged) {
  // Plain ASCII needs no decoder; once anything else has come, the rest of
  // the line goes through one, which completes a character cut between two
  // pieces.
  if (!decoding_ && codec_.ascii_compatible() && is_ascii(pending_)) {
    // A character has come: a mark after it, even after white space, is
    // not at the very start of the source.
    if (!pending_.empty()) long_first_ = false;
    const auto& space = ascii_space();
    for (char ch : pending_) {
      const auto b = static_cast<unsigned char>(ch);
      step(space[b], b >= '0' && b <= '9' ? b - '0' : -1, staged);
      if (long_ == Long::bad) break;
    }
  } else {
    decoding_ = true;
    if (!decoder_.decode(pending_, last, scratch_)) {
      long_ = Long::bad;  // not valid in the encoding: not a code line
    } else {
      for (char32_t c : scratch_) {
        if (long_first_ && long_ == Long::lead && c == kByteOrderMark) {
          long_first_ = false;  // the mark at the very start of the source
          continue;
        }
        long_first_ = false;
        step(text::is_space(c), text::digit_value(c), staged);
        if (long_ == Long::bad) break;
      }
    }
  }
  pending_.clear();  // keeps its capacity for the next piece
}

void Normaliser::step(bool space, int digit, std::string& staged) {
  if (long_ == Long::bad) return;
  if (space) {
    if (long_ == Long::digits) long_ = Long::trail;
    return;
  }
  if (digit < 0 || long_ == Long::trail) {
    long_ = Long::bad;
    return;
  }
  long_ = Long::digits;
  const char d = static_cast<char>('0' + digit);
  if (digits_seen_ < 3) {
    first_digits_[digits_seen_] = d;
  } else {
    if (digits_seen_ == 3) staged.append(first_digits_, 3);
    staged += d;
  }
  ++digits_seen_;
}

void Normaliser::end_line(std::string_view rest, DigitSink& out) {
  if (long_ == Long::none) {
    pending_.append(rest);
    line(pending_, out);
    pending_.clear();  // keeps its capacity for the next long line
    return;
  }
  // A long line: what is left of it is judged the same way.
  if (long_ != Long::bad) {
    pending_.append(rest);
    std::string staged;
    judge_held(true, staged);
    if (long_ == Long::bad) {
      out.retract(handed_on_);
    } else if (digits_seen_ > 0 && digits_seen_ < kGroupWidth) {
      // A short code group after a long run of white space: padded as usual.
      out.append(std::string_view("000", kGroupWidth - digits_seen_));
      out.append(std::string_view(first_digits_, digits_seen_));
    } else {
      out.append(staged);
    }
  }
  pending_.clear();
  decoder_.reset();
  decoding_ = false;
  long_first_ = false;
  long_ = Long::none;
  digits_seen_ = 0;
  handed_on_ = 0;
}

void Normaliser::line(std::string_view bytes, DigitSink& digits) {
  const bool first = first_line_;
  first_line_ = false;

  if (codec_.ascii_compatible() && is_ascii(bytes)) {
    // The common case, one code group in ASCII: no conversion, no ICU.
    const auto& space = ascii_space();
    std::size_t b = 0, e = bytes.size();
    while (b < e && space[static_cast<unsigned char>(bytes[b])]) ++b;
    while (e > b && space[static_cast<unsigned char>(bytes[e - 1])]) --e;
    if (b == e) return;
    for (std::size_t i = b; i < e; ++i)
      if (bytes[i] < '0' || bytes[i] > '9') return;
    if (e - b < kGroupWidth) digits.append(std::string_view("000", kGroupWidth - (e - b)));
    digits.append(bytes.substr(b, e - b));
    return;
  }

  // A line that is not valid in the encoding is not a code line.
  if (!codec_.decode(bytes, scratch_)) return;
  std::size_t b = 0, e = scratch_.size();
  // A byte-order mark is skipped at the very start of the source only;
  // anywhere else it is an ordinary character and spoils the line.
  if (first && b < e && scratch_[b] == kByteOrderMark) ++b;
  while (b < e && text::is_space(scratch_[b])) ++b;
  while (e > b && text::is_space(scratch_[e - 1])) --e;
  if (b == e) return;
  for (std::size_t i = b; i < e; ++i)
    if (text::digit_value(scratch_[i]) < 0) return;
  // Digits of every script go into the digit string as ASCII digits; the
  // width counts characters, not bytes.
  std::string mapped;
  if (e - b < kGroupWidth) mapped.assign(kGroupWidth - (e - b), '0');
  for (std::size_t i = b; i < e; ++i) mapped += static_cast<char>('0' + text::digit_value(scratch_[i]));
  digits.append(mapped);
}

std::string normalise(std::string_view source, const text::Codec& codec) {
  std::string digits;
  Normaliser n(codec);
  n.push(source, digits);
  n.finish(digits);
  return digits;
}

}  // namespace irga5::source
