// The decode loop's own duties beyond the golden code table: addresses
// over many instructions, strings of any length, the streaming lister, and
// the table of code groups that the loop keeps against the decoder.

#include "disasm/decode_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disasm/decode.h"
#include "disasm/lister.h"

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

std::string listing_of(std::string_view digits) {
  std::string out;
  decode_loop(digits, out);
  return out;
}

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
  // Strings whose length is not a multiple of four end in a partial group.
  for (const char* digits : {"0", "05", "051", "05110", "051104", "0511041", "05110400050"}) {
    for (const std::string& line : lines_of(listing_of(digits))) EXPECT_GE(line.size(), 8u) << digits;
  }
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

// The loop keeps what the dispatch and the character column make of each
// code group: for every first byte its line carries the mnemonic that the
// decoder gives for the instruction on its own.
TEST(DecodeLoop, KeptCodeGroupsAgreeWithTheDecoder) {
  const char* const second_bytes[] = {"0000", "0512", "0712", "1515", "2099", "9999"};
  const std::uint64_t addresses[] = {0, 99998};
  char first[5] = {};
  for (int code = 0; code < 10000; ++code) {
    std::snprintf(first, sizeof first, "%04d", code);
    for (const char* second : second_bytes) {
      const std::string digits = std::string(first) + second;
      for (std::uint64_t address : addresses) {
        Counters c{4 * address, address, 0, address};
        std::string line;
        decode_some(digits, false, c, line);
        Mnemonic m;
        if (!mnemonic_of(fetch_at(digits, 0, static_cast<std::int64_t>(address)), m)) {
          ASSERT_EQ(line, "") << digits << " at " << address;
          continue;
        }
        ASSERT_TRUE(line.ends_with(" " + std::string(m.view()) + "\n")) << line;
      }
    }
  }
}

}  // namespace
}  // namespace irga5::disasm
