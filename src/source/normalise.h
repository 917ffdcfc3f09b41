#pragma once
// Source text normalisation: turns the simulator's text file, one code group
// per line, into the digit string. Fed in chunks of any size, it reads a
// source of any length in constant memory: a line longer than the hold
// limit is judged piece by piece, its digits handed on before the line has
// ended and taken back if the line turns out not to be a code line.

#include <cstdint>
#include <string>
#include <string_view>

#include "text/codec.h"

namespace irga5::source {

// Where the digits go.
class DigitSink {
 public:
  virtual ~DigitSink() = default;
  virtual void append(std::string_view digits) = 0;
  // Takes back the last `count` digits appended.
  virtual void retract(std::uint64_t count) = 0;
};

// Digits collected in a string that the caller keeps whole for the source.
class StringSink final : public DigitSink {
 public:
  explicit StringSink(std::string& digits) : digits_(digits) {}
  void append(std::string_view d) override { digits_.append(d); }
  void retract(std::uint64_t count) override {
    digits_.resize(count < digits_.size() ? digits_.size() - static_cast<std::size_t>(count) : 0);
  }

 private:
  std::string& digits_;
};

class Normaliser {
 public:
  static constexpr std::size_t kHoldLimit = 1 << 16;

  // `hold_limit`: how many bytes of an unfinished line are held before the
  // line is judged piece by piece (a lower limit gives the same digits).
  explicit Normaliser(const text::Codec& codec, std::size_t hold_limit = kHoldLimit)
      : codec_(codec), hold_limit_(hold_limit) {}

  // Takes the next bytes of the source and hands on the digits of every code
  // line that they complete, and of a long line still going on.
  void push(std::string_view bytes, DigitSink& out);
  // The source has ended: handles a last line without a line end.
  void finish(DigitSink& out);
  // Bytes of the current line held between two push() calls: never more
  // than the hold limit, whatever the line, its characters or its encoding.
  std::size_t held() const { return pending_.size(); }

  // The same into a string kept whole by the caller for the whole source.
  void push(std::string_view bytes, std::string& digits) {
    StringSink sink(digits);
    push(bytes, sink);
  }
  void finish(std::string& digits) {
    StringSink sink(digits);
    finish(sink);
  }

 private:
  // Where a long line stands after the part of it already taken.
  enum class Long : std::uint8_t {
    none,    // no part taken: the whole line is in pending_
    lead,    // white space so far
    digits,  // white space, then digits
    trail,   // digits, then white space
    bad,     // not a code line: the rest is skipped
  };

  void line(std::string_view bytes, DigitSink& out);
  void end_line(std::string_view rest, DigitSink& out);
  void hold(std::string_view bytes, DigitSink& out);
  // Judges the bytes of a long line held so far; `last` when the line ends
  // with them.
  void judge_held(bool last, std::string& staged);
  // One character of a long line: `digit` is its value or -1.
  void step(bool space, int digit, std::string& staged);

  const text::Codec& codec_;
  std::size_t hold_limit_;
  std::string pending_;       // bytes of the line not yet ended
  bool after_cr_ = false;     // the last byte seen was "\r": a "\n" now belongs to it
  bool first_line_ = true;    // a byte-order mark is skipped only at the very start
  std::u32string scratch_;    // decoded line, reused
  text::StreamDecoder decoder_{codec_};  // a long line beyond plain ASCII, a piece at a time
  bool decoding_ = false;     // the long line is going through decoder_
  bool long_first_ = false;   // the long line is the first of the source: it may begin with a BOM
  Long long_ = Long::none;
  char first_digits_[3] = {}; // a long line's first digits, held until it has four
  std::uint64_t digits_seen_ = 0;
  std::uint64_t handed_on_ = 0;  // digits of the long line already appended
};

// Normalises a whole source held in memory.
std::string normalise(std::string_view source, const text::Codec& codec);

}  // namespace irga5::source
