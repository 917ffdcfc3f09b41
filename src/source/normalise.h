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
  // The first failure of the sink to take digits, or 0.
  virtual int error() const { return 0; }
  // No digit appended so far will be taken back (read_source() says so
  // after each piece of the source that leaves no long line open, and at
  // its end).
  virtual void settle() {}
};

// Digits collected in a string, for a source held in memory.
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
      : codec_(codec), ascii_(codec.ascii_compatible()), hold_limit_(hold_limit) {}

  // Takes the next bytes of the source and hands on the digits of every code
  // line that they complete, and of a long line still going on.
  void push(std::string_view bytes, DigitSink& out);
  // The source has ended: handles a last line without a line end.
  void finish(DigitSink& out);
  // Bytes of the current line held between two push() calls: never more
  // than the hold limit, whatever the line, its characters or its encoding.
  std::size_t held() const { return pending_.size(); }
  // True while a line longer than the hold limit is judged a piece at a
  // time: its digits are handed on and may all be taken back. Otherwise
  // only the digits of the current line may be taken back, never more
  // than kHoldLimit.
  bool in_long_line() const { return long_line_; }

 private:
  // Where the line read so far stands against the code-line rule: trimmed
  // of white space at both ends, not empty, every character a digit.
  enum class Shape : std::uint8_t {
    lead,    // white space so far, or nothing
    digits,  // white space, then digits
    trail,   // digits, then white space
    bad,     // not a code line: the rest of it is skipped
  };
  static constexpr std::size_t kGroupWidth = 4;  // digits of one code group
  static constexpr std::size_t kStageSize = 4096;

  // Digits on their way to the sink, staged in stage_; one Out at a time
  // stages there.
  class Out;

  // What take() is given of the current line.
  enum class Part : std::uint8_t {
    head,  // a line begins with the bytes and ends at the first "\n" or "\r" among them, if any
    more,  // bytes of the line, which goes on after them
    rest,  // the last bytes of the line
  };

  void hold(std::string_view bytes, DigitSink& sink);
  // Judges the bytes held, through a stage of its own.
  void take_held(Part part, DigitSink& sink);
  // The code-line rule, the one place where a line is judged, whole or a
  // piece at a time: its characters go through step(), its digits are
  // handed on from the fourth on, and a shorter code line is padded at its
  // end (end_line()). A line of four ASCII digits, the common case, returns
  // early. Returns how many of the bytes are the line's: all of them but
  // for a head, which ends at its line end; a head that does not end among
  // the bytes is left unjudged, for the caller to hold.
  std::size_t take(std::string_view bytes, Part part, Out& out);
  // One character of the line: white space, a digit of value `digit`, or
  // (digit < 0) anything else. Not called once the line is bad.
  void step(bool space, int digit, Out& out);
  // The line has ended: a short code line is padded, and the next line
  // starts afresh.
  void end_line(Out& out);

  const text::Codec& codec_;
  const bool ascii_;          // ASCII bytes are ASCII characters: plain ASCII needs no decoder
  std::size_t hold_limit_;
  std::string pending_;       // bytes of the line not yet ended, not yet judged
  bool after_cr_ = false;     // the last byte seen was "\r": a "\n" now belongs to it
  bool at_start_ = true;      // nothing of the source read yet: a byte-order mark here is skipped
  bool long_line_ = false;    // the line outgrew the hold limit: judged a piece at a time
  bool decoding_ = false;     // the line goes through decoder_ (it is not plain ASCII)
  Shape shape_ = Shape::lead;
  std::uint64_t digits_seen_ = 0;    // digits of the line so far
  char first_digits_[kGroupWidth - 1] = {};  // held until the line has four, or padded at its end
  text::StreamDecoder decoder_{codec_};  // completes a character cut between two pieces
  std::u32string scratch_;    // decoded characters, reused
  char stage_[kStageSize];    // digits staged by Out
};

}  // namespace irga5::source
