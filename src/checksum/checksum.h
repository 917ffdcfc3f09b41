#pragma once
// The listing checksums: the sum of the tetrad values of every code group
// (a group "1515" adds 15 + 15, not the byte value 255), and the same sum
// without a final "0512" (the END instruction) when the program ends in one.

#include <cstdint>
#include <string_view>

namespace irga5::checksum {

class Checksum {
 public:
  // Takes the next digits of the digit string, in order, in chunks of any size.
  // Performance-critical: sees every digit of the program.
  void push(std::string_view digits);
  // The sum of the tetrad values of all digits pushed so far; a partial
  // last group is summed by position, its empty piece counting 0.
  std::uint64_t ks() const;
  // The last code group pushed when it is complete, else empty.
  std::string_view last_group() const { return filled_ == 4 ? std::string_view(group_, 4) : std::string_view(); }

 private:
  std::uint64_t ks_ = 0;   // sum over whole groups
  char group_[4] = {};     // the last group taken, complete or partial
  std::size_t filled_ = 0; // digits of group_ filled; 4 = a complete group
};

}  // namespace irga5::checksum
