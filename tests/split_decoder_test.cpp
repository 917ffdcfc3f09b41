// The decode loop cut in two for two processors: whatever the digits and
// wherever the cut falls, the lines, the counters and the digits consumed
// are those of the one decode loop.

#include "disasm/split_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace irga5::disasm {
namespace {

struct Result {
  std::string text;
  std::size_t used = 0;
  Counters counters;
};

Counters at(std::uint64_t byte, std::uint64_t origin) { return {4 * byte, byte, origin, byte + origin}; }

Result one_loop(std::string_view window, Counters c) {
  Result r;
  r.used = decode_some(window, false, c, r.text);
  r.counters = c;
  return r;
}

Result split(SplitDecoder& decoder, std::string_view window, Counters c) {
  Result r;
  r.used = decoder.decode(window, false, c, r.text);
  r.counters = c;
  return r;
}

// `count` groups drawn from `groups`.
std::string mix(std::size_t count, std::initializer_list<const char*> groups, unsigned seed) {
  const std::vector<const char*> g(groups);
  std::mt19937 random(seed);
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) digits += g[random() % g.size()];
  return digits;
}

std::string repeat(const char* group, std::size_t count) {
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) digits += group;
  return digits;
}

TEST(SplitDecoder, SameAsOneDecodeLoop) {
  constexpr std::size_t kGroups = kMinSplit / 4 + 1000;  // long enough to be cut
  // The group the cut falls on in a window of `groups` whole groups.
  const auto cut_of = [](std::size_t groups) { return split_cut(4 * groups) / 4; };
  // The fewest groups from `least` on whose cut falls on an odd group:
  // inside a two-byte instruction of a walk from the start over an
  // all-two-byte string.
  const auto odd_cut = [&](std::size_t least) {
    while (cut_of(least) % 2 == 0) ++least;
    return least;
  };
  const std::size_t n = odd_cut(2 * 4099), cut = cut_of(n);
  const std::string straddled = repeat("1402", n);  // never in step
  std::string late = straddled;                     // in step thanks to one single byte
  late.replace(4 * (cut + 201), 4, "0511");
  const std::size_t far_n = odd_cut(2 * 9001), far_cut = cut_of(far_n);
  std::string far = repeat("1402", far_n);  // the single byte beyond the steps followed
  far.replace(4 * (far_cut + 2 * SplitDecoder::kMaxSteps + 16), 4, "0511");
  std::string unlisted = straddled;  // the walks meet at cut + 3, a first byte that gives no line
  unlisted.replace(4 * (cut + 2), 4, "0511");
  unlisted.replace(4 * (cut + 3), 8, "16000000");
  const struct {
    const char* name;
    std::string digits;
    Counters start;
  } cases[] = {
      {"every kind of group", mix(kGroups, {"0511", "0600", "1402", "1403", "0412", "1415", "1600", "0903", "0000"}, 1), at(0, 0)},
      {"mostly two-byte", mix(kGroups, {"1402", "1403", "0903", "1408", "0511"}, 2), at(0, 0)},
      {"with an origin", mix(kGroups, {"0511", "1402", "1600", "0412", "1103"}, 3), at(0, 1000)},
      {"addresses gain a digit", mix(kGroups, {"0511", "1402", "1407"}, 4), at(99'000, 0)},
      {"addresses gain a digit at the cut", mix(kGroups, {"0511", "1402"}, 5), at(100'000 - cut_of(kGroups), 0)},
      {"not a whole number of groups", mix(kGroups, {"0511", "1402", "1414"}, 6) + "14", at(7, 0)},
      {"damaged digits", mix(kGroups, {"0511", "1402", "0x11", "15a2", "1600"}, 7), at(0, 0)},
      {"two-byte across the cut, never in step", straddled, at(0, 0)},
      {"two-byte across the cut, in step later", late, at(0, 0)},
      {"in step only past the steps followed", far, at(0, 0)},
      {"in step on a byte with no line", unlisted, at(0, 0)},
      {"all single bytes", repeat("0511", kGroups), at(0, 0)},
      {"no line at all", repeat("1600", kGroups), at(0, 0)},
  };
  SplitDecoder decoder;  // one for all: its second thread serves every window
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.digits.size(), kMinSplit);
    const Result want = one_loop(c.digits, c.start);
    const Result got = split(decoder, c.digits, c.start);
    EXPECT_EQ(got.used, want.used);
    EXPECT_EQ(got.counters.address, want.counters.address);
    EXPECT_EQ(got.counters.addressbyte, want.counters.addressbyte);
    EXPECT_EQ(got.counters.printaddress, want.counters.printaddress);
    EXPECT_TRUE(got.text == want.text) << "listings differ at byte "
                                       << std::mismatch(got.text.begin(), got.text.end(), want.text.begin(),
                                                        want.text.end())
                                                  .first -
                                              got.text.begin();
  }
}

TEST(SplitDecoder, ManyRandomWindows) {
  SplitDecoder decoder;
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    const std::size_t groups = kMinSplit / 4 + random() % 5000;
    const std::string digits = mix(groups, {"0511", "0600", "1402", "1403", "1415", "1600", "0412", "0413"}, round);
    const Counters start = at(random() % 200'000, round % 3 == 0 ? random() % 50'000 : 0);
    const Result want = one_loop(digits, start);
    const Result got = split(decoder, digits, start);
    ASSERT_EQ(got.used, want.used) << round;
    ASSERT_EQ(got.counters.addressbyte, want.counters.addressbyte) << round;
    ASSERT_TRUE(got.text == want.text) << round;
  }
}

}  // namespace
}  // namespace irga5::disasm
