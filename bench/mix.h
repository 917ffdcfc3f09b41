#pragma once
// A deterministic program of mixed code groups for the benchmarks: every row
// of the decode loop's dispatch comes up, in a fixed pseudo-random order.
//
//   single-byte first bytes 00-03, 05-08 and 12 with any low tetrad;
//   0400-0411, 0412, 0413, 0414, 0415 with a second byte;
//   0900-1115 with a second byte;
//   1300-1515 with a second byte, the bit test 1415 included;
//   1600, a first byte that no group claims, with a second byte.

#include <cstddef>
#include <cstdint>
#include <string>

namespace irga5::bench {

class Mix {
 public:
  explicit Mix(std::uint64_t seed = 0x1A5A5EEDULL) : state_(seed) {}

  // Appends the code groups of the next instruction (one or two groups of
  // four digits, each followed by `sep` when it is not '\0') and returns how
  // many groups it appended, never more than `room` (at least 1).
  std::size_t next(std::string& out, std::size_t room, char sep) {
    static constexpr const char* kSingle[] = {"00", "01", "02", "03", "05", "06", "07", "08", "12"};
    const unsigned row = room < 2 ? 0 : static_cast<unsigned>(rand() % 8);
    switch (row) {
      case 0:  // single byte
        group(out, kSingle[rand() % 9], tetrad(), sep);
        return 1;
      case 1:  // 0400-0411
        group(out, "04", tetrad(rand() % 12), sep);
        break;
      case 2:  // 0412
        group(out, "04", "12", sep);
        break;
      case 3:  // 0413, 0414, 0415
        group(out, "04", tetrad(13 + rand() % 3), sep);
        break;
      case 4:  // 09-11
        group(out, tetrad(9 + rand() % 3), tetrad(), sep);
        break;
      case 5:  // 13-15
        group(out, tetrad(13 + rand() % 3), tetrad(), sep);
        break;
      case 6:  // the bit test
        group(out, "14", "15", sep);
        break;
      default:  // unclaimed: no listing line, two bytes skipped
        group(out, "16", "00", sep);
        break;
    }
    group(out, tetrad(), tetrad(), sep);  // the second byte
    return 2;
  }

  // `groups` code groups, one per line (sep '\n') or run together ('\0').
  static std::string program(std::size_t groups, char sep) {
    Mix mix;
    std::string out;
    out.reserve(groups * (sep != '\0' ? 5 : 4));
    for (std::size_t made = 0; made < groups;) made += mix.next(out, groups - made, sep);
    return out;
  }

 private:
  std::uint64_t rand() {  // xorshift64
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_ >> 11;
  }
  std::string tetrad() { return tetrad(static_cast<unsigned>(rand() % 16)); }
  static std::string tetrad(std::uint64_t v) {
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  }
  static void group(std::string& out, const std::string& hi, const std::string& lo, char sep) {
    out += hi;
    out += lo;
    if (sep != '\0') out += sep;
  }

  std::uint64_t state_;
};

}  // namespace irga5::bench
