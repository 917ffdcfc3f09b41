// The decode loop's own duties beyond the golden code table: addresses
// over many instructions, strings of any length and the streaming lister.

#include "disasm/decode_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disasm/lister.h"
#include "helpers.h"

namespace irga5::disasm {
namespace {

std::vector<std::string> lines_of(const std::string& listing) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = listing.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(listing.substr(start, nl - start));
  EXPECT_EQ(start, listing.size()) << "listing must end with a line end";
  return lines;
}

using irga5::testing::listing_of;

TEST(DecodeLoop, EmptyDigitStringGivesNoLine) { EXPECT_EQ(listing_of(""), ""); }

TEST(DecodeLoop, AddressesCountBytes) {
  // Ten single-byte instructions, then two-byte ones: addresses 0..9, 10, 12.
  std::string digits;
  for (int i = 0; i < 10; ++i) digits += "0511";
  digits += "04000501" "04050000";
  const std::vector<std::string> lines = lines_of(listing_of(digits));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[9].substr(0, 7), "9      ");
  EXPECT_EQ(lines[10].substr(0, 20), "10     @Q 0400 0501 ");
  EXPECT_EQ(lines[11].substr(0, 20), "12     E. 0405 0000 ");
}

TEST(DecodeLoop, ShortDigitStringsAtTheEnd) {
  // Strings whose length is not a multiple of four end in a partial group:
  // a high tetrad of the single bytes alone is an unknown single byte, any
  // other piece of a first byte takes its eight digits with it unlisted.
  const std::pair<const char*, const char*> cases[] = {
      {"0", ""},
      {"05", "0      .. 05      Unsupported command\n"},
      {"051", "0      .. 051      Unsupported command\n"},
      {"05110", "0      [. 0511      RTS\n"},
      {"051104", "0      [. 0511      RTS\n"},
      {"0511041", "0      [. 0511      RTS\n"},
      {"05110400050", "0      [. 0511      RTS\n1      @. 0400 050 ADD X,C\n"},
      {"0511140", "0      [. 0511      RTS\n1      .. 140  Unsupported command\n"},
  };
  for (const auto& [digits, listing] : cases) EXPECT_EQ(listing_of(digits), listing) << digits;
}

// A digit string with other characters than digits (none that the program
// writes itself): a code group is known only when all four are digits, and
// a target needs the values of its tetrads.
TEST(DecodeLoop, DamagedDigitStrings) {
  const std::pair<const char*, const char*> cases[] = {
      {"040:0503", ""},  // not "0410"
      {"05:10000", "0      .. 05:1      Unsupported command\n1      .. 0000      JSM 0000\n"},
      {"140305x1", "0      .. 1403 05x1 Unsupported command\n"},
      {"14080x01", "0      .. 1408 0x01 Unsupported command\n"},
      {"14070501", "0      .Q 1407 0501 BEV @R01 6\n"},
      {"x4070501", ""},
  };
  for (const auto& [digits, listing] : cases) EXPECT_EQ(listing_of(digits), listing) << digits;
}

// The listing through the lister, the digits pushed in pieces of `step`
// digits, an empty piece after each.
std::string listed(std::string_view digits, std::size_t step) {
  Lister lister;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += step) {
    lister.push(digits.substr(i, step), out);
    lister.push({}, out);
  }
  lister.finish(out);
  return out;
}

// Streaming the digit string in pieces gives the same listing as decoding
// it whole.
TEST(Lister, PiecesOfAnySizeGiveTheWholeListing) {
  const std::string digits =
      "0600040005010511041200150412160009030705140301021415080516000000"
      "0413071210120503130505120407";
  for (const std::string& text : {digits, digits + "0", digits + "05", digits + "041", digits + "0x1"}) {
    const std::string whole = listing_of(text);
    for (std::size_t step = 1; step <= 17; ++step) EXPECT_EQ(listed(text, step), whole) << "step " << step << " text " << text;
  }
}

// A line is written as soon as the instruction's whole fetch window of
// eight digits has come, and not before: a single-byte instruction waits
// for the four digits after it.
TEST(Lister, LinesComeWithTheWholeFetchWindow) {
  Lister lister;
  std::string out;
  lister.push("0511", out);
  EXPECT_EQ(out, "");
  lister.push("051", out);
  EXPECT_EQ(out, "");
  lister.push("2041", out);
  EXPECT_EQ(out, "0      [. 0511      RTS\n");
  lister.push("2", out);
  EXPECT_EQ(out, "0      [. 0511      RTS\n1      .. 0512      END\n");
  lister.push("0015", out);
  EXPECT_EQ(out, "0      [. 0511      RTS\n1      .. 0512      END\n2      L. 0412 0015 MOV Y,(R15)\n");
  lister.push("05", out);
  lister.finish(out);
  EXPECT_EQ(out, "0      [. 0511      RTS\n1      .. 0512      END\n2      L. 0412 0015 MOV Y,(R15)\n"
                 "4      .. 05      Unsupported command\n");
}

}  // namespace
}  // namespace irga5::disasm
