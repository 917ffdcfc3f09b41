#include "checksum/checksum.h"

#include <gtest/gtest.h>

#include <string>

#include "disasm/listing.h"

namespace irga5::checksum {
namespace {

// The checksum lines at the end of the listing of `digits`.
std::string checksum_lines(std::string_view digits) {
  disasm::Listing listing;
  std::string out;
  listing.push(digits, out);
  listing.finish(out);
  const std::size_t at = out.find("Контрольная сумма всех байт:");
  EXPECT_TRUE(at == 0 || (at != std::string::npos && out[at - 1] == '\n')) << out;
  return at == std::string::npos ? out : out.substr(at);
}

struct Case {
  const char* digits;
  const char* lines;
};

const Case kCases[] = {
    {"00050512", "Контрольная сумма всех байт:  22\nКонтрольная сумма без кода 0512:  5\n"},
    {"05120005", "Контрольная сумма всех байт:  22\n"},
    {"0512", "Контрольная сумма всех байт:  17\nКонтрольная сумма без кода 0512:  0\n"},
    {"", "Контрольная сумма всех байт:  0\n"},
    {"1515", "Контрольная сумма всех байт:  30\n"},  // tetrad values, not the byte value 255
    {"9999", "Контрольная сумма всех байт:  198\n"},
    {"051205120001", "Контрольная сумма всех байт:  35\n"},  // a 0512 inside counts like any group
    // A partial last group is summed by position; an empty piece adds nothing,
    // and no partial group is ever the final END.
    {"05120", "Контрольная сумма всех байт:  17\n"},
    {"051207", "Контрольная сумма всех байт:  24\n"},
    {"0512071", "Контрольная сумма всех байт:  25\n"},
    {"5", "Контрольная сумма всех байт:  5\n"},
    {"00000512", "Контрольная сумма всех байт:  17\nКонтрольная сумма без кода 0512:  0\n"},
};

TEST(Checksum, LinesForDigitStrings) {
  for (const Case& c : kCases) EXPECT_EQ(checksum_lines(c.digits), c.lines) << "digits " << c.digits;
}

// Long strings of the largest digits: the sums may not wrap anywhere.
TEST(Checksum, LongStringsOfNines) {
  for (std::size_t groups : {1u, 2u, 4095u, 4096u, 4097u, 200000u}) {
    const std::string nines(4 * groups, '9');
    EXPECT_EQ(checksum_lines(nines), "Контрольная сумма всех байт:  " + std::to_string(198 * groups) + "\n")
        << groups << " groups";
    // An odd start, a non-digit in the middle (counts nothing) and a final END.
    // The same string arriving with its first group cut after one digit.
    Checksum split;
    split.push(std::string_view(nines).substr(0, 1));
    split.push(std::string_view(nines).substr(1));
    EXPECT_EQ(split.ks(), 198 * groups) << groups << " groups, split after one digit";
    std::string mixed(4 * groups, '9');
    mixed[0] = '0';
    mixed += "x9990512";
    EXPECT_EQ(checksum_lines(mixed), "Контрольная сумма всех байт:  " + std::to_string(198 * groups - 9 + 27 + 17) +
                                         "\nКонтрольная сумма без кода 0512:  " +
                                         std::to_string(198 * groups - 9 + 27) + "\n")
        << groups << " groups";
  }
}

// A byte that is no decimal digit counts nothing wherever it stands among
// eight, the width the sum takes at once: the bytes next to the digits
// ("/" and ":"), a space, NUL, and bytes beyond ASCII. Each stands in for
// one "9" of two groups 9999 (396 in all), the tens digit of its tetrad or
// the units digit.
TEST(Checksum, NonDigitsCountNothingInAnyPlace) {
  for (const char bad : {'/', ':', ' ', '\0', '\x80', '\xb0', '\xc9', '\xff'}) {
    for (std::size_t at = 0; at < 8; ++at) {
      std::string text(8, '9');
      text[at] = bad;
      Checksum c;
      c.push(text);
      EXPECT_EQ(c.ks(), 396u - (at % 2 == 0 ? 90u : 9u)) << "byte " << int(static_cast<unsigned char>(bad))
                                                          << " at " << at;
    }
  }
}

// The same sums whatever the chunks the digit string arrives in.
TEST(Checksum, ChunkingDoesNotMatter) {
  const std::string digits = "0001091507120412151500000512";
  for (const std::string& text : {digits, digits + "3", digits + "07", digits + "151"}) {
    Checksum whole;
    whole.push(text);
    for (std::size_t step = 1; step <= 9; ++step) {
      Checksum c;
      for (std::size_t i = 0; i < text.size(); i += step) c.push(std::string_view(text).substr(i, step));
      c.push({});
      EXPECT_EQ(c.ks(), whole.ks()) << "step " << step << " text " << text;
      EXPECT_EQ(c.last_group(), whole.last_group()) << "step " << step << " text " << text;
    }
  }
}

}  // namespace
}  // namespace irga5::checksum
