#pragma once
// Source text normalisation: turns the simulator's text file, one code group
// per line, into the digit string. Fed in chunks of any size, so that a
// source of any length is read in constant memory (one line at a time).

#include <string>
#include <string_view>

#include "text/codec.h"

namespace irga5::source {

class Normaliser {
 public:
  explicit Normaliser(const text::Codec& codec) : codec_(codec) {}

  // Takes the next bytes of the source and appends to `digits` the digits
  // of every code line that they complete.
  void push(std::string_view bytes, std::string& digits);
  // The source has ended: handles a last line without a line end.
  void finish(std::string& digits);

 private:
  void line(std::string_view bytes, std::string& digits);

  const text::Codec& codec_;
  std::string pending_;         // bytes of the line not yet ended
  bool after_cr_ = false;       // the last byte seen was "\r": a "\n" now belongs to it
  bool first_line_ = true;      // a byte-order mark is skipped only at the very start
  std::u32string scratch_;      // decoded line, reused
};

// Normalises a whole source held in memory.
std::string normalise(std::string_view source, const text::Codec& codec);

}  // namespace irga5::source
