#include "checksum/checksum.h"

#include <cstring>

namespace irga5::checksum {
namespace {

// Decimal value of a tetrad piece of up to two characters: an empty piece
// counts 0, a one-digit piece its digit. A character other than a decimal
// digit (which the source normalisation never lets through) counts 0.
std::uint64_t piece_value(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(p[i]) - '0';
    v = v * 10 + (d <= 9 ? d : 0);
  }
  return v;
}

// A group's contribution: the value of its first two digits plus the value
// of its last two, each piece taken by position.
std::uint64_t group_value(const char* g, std::size_t n) {
  const std::size_t hi = n < 2 ? n : 2;
  return piece_value(g, hi) + piece_value(g + hi, n - hi);
}

// Sum of the four 16-bit lanes of a word.
std::uint64_t lanes(std::uint64_t v) {
  return (v & 0xFFFF) + ((v >> 16) & 0xFFFF) + ((v >> 32) & 0xFFFF) + (v >> 48);
}

}  // namespace

void Checksum::push(std::string_view digits) {
  std::size_t i = 0;
  // Complete the group left open by the previous chunk.
  if (filled_ != 0 && filled_ < 4) {
    while (filled_ < 4 && i < digits.size()) group_[filled_++] = digits[i++];
    if (filled_ < 4) return;
    ks_ += group_value(group_, 4);
  }
  // Two groups at a time while all eight digits are ASCII digits: each
  // tetrad adds ten times its first digit and once its second, so the
  // digits in even places (little-endian bytes 0, 2, 4, 6) count tenfold.
  std::uint64_t tens = 0, units = 0;
  unsigned steps = 0;
  while (digits.size() - i >= 8) {
    std::uint64_t w;
    std::memcpy(&w, digits.data() + i, 8);
    const std::uint64_t d = w - 0x3030303030303030u;
    // A byte below '0' borrows; a byte above '9' reaches 0x80 when 0x76 is added.
    if (((w | (d + 0x7676767676767676u) | d) & 0x8080808080808080u) != 0) break;
    tens += d & 0x00FF00FF00FF00FFu;  // four 16-bit lanes, each at most 9 a step
    units += (d >> 8) & 0x00FF00FF00FF00FFu;
    i += 8;
    if (++steps == 2048) {  // fold the lanes: 2048 steps of at most 9 fit 16 bits
      steps = 0;
      ks_ += 10 * lanes(tens) + lanes(units);
      tens = units = 0;
    }
  }
  ks_ += 10 * lanes(tens) + lanes(units);
  while (digits.size() - i >= 4) {
    const char* g = digits.data() + i;
    ks_ += piece_value(g, 2) + piece_value(g + 2, 2);
    i += 4;
  }
  if (i == digits.size()) {
    if (i >= 4) {
      for (int k = 0; k < 4; ++k) group_[k] = digits[i - 4 + k];
      filled_ = 4;
    }
    return;
  }
  filled_ = 0;
  while (i < digits.size()) group_[filled_++] = digits[i++];
}

std::uint64_t Checksum::ks() const {
  return filled_ != 0 && filled_ < 4 ? ks_ + group_value(group_, filled_) : ks_;
}

}  // namespace irga5::checksum
