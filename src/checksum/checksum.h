#pragma once
// The listing checksums: the sum of the tetrad values of every code group
// (a group "1515" adds 15 + 15, not the byte value 255), and the same sum
// without a final "0512" (the END instruction) when the program ends in one.

#include <cstdint>
#include <string>
#include <string_view>

namespace irga5::checksum {

class Checksum {
 public:
  // Takes the next digits of the digit string, in order, in chunks of any size.
  // Performance-critical: sees every digit of the program.
  void push(std::string_view digits);
  // Appends the checksum lines (UTF-8) for all digits pushed so far.
  void append_lines(std::string& out) const;

  std::uint64_t ks() const;

 private:
  std::uint64_t ks_ = 0;   // sum over whole groups
  char group_[4] = {};     // the last group taken, complete or partial
  std::size_t filled_ = 0; // digits of group_ filled; 4 = a complete group
};

// The checksum lines of a whole digit string held in memory.
std::string checksum_lines(std::string_view textprogram);

}  // namespace irga5::checksum
