// The decode loop's own duties: address column, padding, the single- and
// two-byte paths, the silent skip of unclaimed first bytes, and streaming.

#include "disasm/decode_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace irga5::disasm {
namespace {

TEST(DecodeLoop, AddressColumnPadding) {
  struct Case {
    std::uint64_t address;
    const char* column;
  };
  const Case cases[] = {
      {0, "0      "},      {9, "9      "},      {10, "10     "},   {999, "999    "},
      {1000, "1000   "},   {9999, "9999   "},   {10000, "10000  "}, {123456, "123456  "},
  };
  for (const Case& c : cases) {
    std::string out;
    append_address(out, c.address);
    EXPECT_EQ(out, c.column) << c.address;
  }
}

std::vector<std::string> lines_of(const std::string& listing) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = listing.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(listing.substr(start, nl - start));
  EXPECT_EQ(start, listing.size()) << "listing must end with a line end";
  return lines;
}

TEST(DecodeLoop, EmptyDigitStringGivesNoLine) {
  std::string out;
  decode_loop("", out);
  EXPECT_EQ(out, "");
}

TEST(DecodeLoop, UnclaimedFirstBytesAreSkippedWithTheirSecondByte) {
  struct Case {
    const char* digits;
    std::vector<std::string> prefixes;  // address and code columns of each line
  };
  const Case cases[] = {
      {"160000000511", {"2      [. 0511     "}},
      {"091605030000", {"2      .. 0000     "}},
      {"109905030000", {"2      .. 0000     "}},
      {"999900000000", {"2      .. 0000     "}},
      {"0416050300000000", {"2      .. 0000     ", "3      .. 0000     "}},
  };
  for (const Case& c : cases) {
    std::string out;
    decode_loop(c.digits, out);
    std::vector<std::string> got;
    for (const std::string& line : lines_of(out)) got.push_back(line.substr(0, 19));
    EXPECT_EQ(got, c.prefixes) << c.digits;
  }
}

TEST(DecodeLoop, AddressesCountBytes) {
  // Ten single-byte instructions, then two-byte ones: addresses 0..9, 10, 12.
  std::string digits;
  for (int i = 0; i < 10; ++i) digits += "0511";
  digits += "04000501" "04050000";
  std::string out;
  decode_loop(digits, out);
  const std::vector<std::string> lines = lines_of(out);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[9].substr(0, 7), "9      ");
  EXPECT_EQ(lines[10].substr(0, 20), "10     @Q 0400 0501 ");
  EXPECT_EQ(lines[11].substr(0, 20), "12     E. 0405 0000 ");
}

TEST(DecodeLoop, TwoByteFirstByteInTheLastFourDigits) {
  std::string out;
  decode_loop("05110407", out);
  const std::vector<std::string> lines = lines_of(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 15), "1      G. 0407 ");
  EXPECT_EQ(lines[1].substr(15, 2), " J");  // empty second code group: two blanks before the text
}

TEST(DecodeLoop, ShortDigitStringsAtTheEnd) {
  // Strings whose length is not a multiple of four end in a partial group.
  for (const char* digits : {"0", "05", "051", "05110", "051104", "0511041", "05110400050"}) {
    std::string out;
    decode_loop(digits, out);
    for (const std::string& line : lines_of(out)) EXPECT_GE(line.size(), 8u) << digits;
  }
  std::string out;
  decode_loop("1", out);
  EXPECT_EQ(out, "") << "a one-digit first byte matches no dispatch row";
}

// Streaming the digit string in chunks gives the same listing as decoding
// it whole.
TEST(DecodeLoop, ChunkedDecodingMatchesWhole) {
  const std::string digits =
      "0600040005010511041200150412160009030705140301021415080516000000"
      "0413071210120503130505120407";
  for (const std::string& text : {digits, digits + "0", digits + "05", digits + "041"}) {
    std::string whole;
    decode_loop(text, whole);
    for (std::size_t step = 1; step <= 11; ++step) {
      Counters c;
      std::string out, window;
      for (std::size_t i = 0;; i += step) {
        const std::string_view chunk = i < text.size() ? std::string_view(text).substr(i, step) : "";
        window.append(chunk);
        window.erase(0, decode_some(window, chunk.empty(), c, out));
        if (chunk.empty()) break;
      }
      EXPECT_EQ(out, whole) << "step " << step << " text " << text;
    }
  }
}

}  // namespace
}  // namespace irga5::disasm

namespace irga5::disasm {
namespace {

// The table-driven way through the loop gives, for every first byte, the
// line that decoding the instruction from its text gives.
TEST(DecodeLoop, TablesAgreeWithDecodingFromText) {
  const char* const second_bytes[] = {"0000", "0512", "0712", "1515", "2099", "9999"};
  const std::uint64_t addresses[] = {0, 9, 99998, 4294967295u};
  char first[5] = {};
  for (int code = 0; code < 10000; ++code) {
    std::snprintf(first, sizeof first, "%04d", code);
    for (const char* second : second_bytes) {
      const std::string digits = std::string(first) + second;
      for (std::uint64_t address : addresses) {
        Counters fast{4 * address, address, 0, address};
        Counters slow = fast;
        std::string via_tables, via_text;
        decode_some(digits, false, fast, via_tables);
        decode_one(digits, 0, slow, via_text);
        ASSERT_EQ(via_tables, via_text) << digits << " at " << address;
        ASSERT_EQ(fast.address, slow.address) << digits;
        ASSERT_EQ(fast.printaddress, slow.printaddress) << digits;
      }
    }
  }
}

}  // namespace
}  // namespace irga5::disasm
