// Golden listings: the demonstration program in examples/, checked once by
// hand, and the code tables in tests/data/codes.golden and
// codes-bad.golden, one case a line (the format is described at the top of
// each file).

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "helpers.h"

namespace irga5::disasm {
namespace {

using irga5::testing::listing_of;

// A file the test cannot do without.
std::string read_file(const std::string& path) {
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  return irga5::testing::read_file(path);
}

// The digit string of a program: its code lines, four ASCII digits each,
// joined; the title line and anything else is left out.
std::string digits_of(const std::string& source) {
  std::istringstream in(source);
  std::string digits;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() == 4 && line.find_first_not_of("0123456789") == std::string::npos) digits += line;
  }
  return digits;
}

TEST(Golden, DemoLines) {
  const std::string digits = digits_of(read_file(IRGA5_SOURCE_DIR "/examples/demo.txt"));
  ASSERT_FALSE(digits.empty());
  ASSERT_TRUE(digits.ends_with("0512"));
  EXPECT_EQ(listing_of(digits), read_file(IRGA5_SOURCE_DIR "/tests/data/demo.lines"));
}

struct GoldenCase {
  int line_no = 0;
  std::string groups;     // as written, for the message
  std::string digits;     // the code groups joined
  std::uint64_t address = 0;
  std::string listing;    // the expected lines, each with its line end
};

// Reads the cases of a golden code file; a line that is not a case, a
// comment or empty fails the test.
std::vector<GoldenCase> read_cases(const std::string& path) {
  std::vector<GoldenCase> cases;
  std::istringstream in(read_file(path));
  int line_no = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t arrow = line.find(" => ");
    if (arrow == std::string::npos) {
      ADD_FAILURE() << path << ':' << line_no << ": no \" => \" in: " << line;
      continue;
    }
    GoldenCase c;
    c.line_no = line_no;
    c.groups = line.substr(0, line.find_last_not_of(' ', arrow) + 1);
    std::istringstream left(c.groups);
    for (std::string token; left >> token;) {
      if (token[0] == '@')
        c.address = std::stoull(token.substr(1));
      else
        c.digits += token;
    }
    std::string_view right = std::string_view(line).substr(arrow + 4);
    if (right != "none") {
      while (!right.empty()) {
        const std::size_t close = right.find('"', 1);
        if (right[0] != '"' || close == std::string_view::npos) {
          ADD_FAILURE() << path << ':' << line_no << ": a listing line must stand in double quotes: " << line;
          break;
        }
        c.listing.append(right.substr(1, close - 1));
        c.listing += '\n';
        right.remove_prefix(close + 1);
        if (!right.empty() && right[0] == ' ') right.remove_prefix(1);
      }
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// The listing of `digits` placed at byte address `address`: in front of
// them stand first bytes that no group claims ("1600" with its second
// byte), which give no line, and for an odd address one single-byte
// instruction, whose line is dropped.
std::string listing_at(const GoldenCase& c) {
  std::string digits;
  digits.reserve(4 * c.address + c.digits.size());
  for (std::uint64_t i = 0; i + 1 < c.address; i += 2) digits += "16000000";
  if (c.address % 2 == 1) digits += "0511";
  digits += c.digits;
  std::string out = listing_of(digits);
  if (c.address % 2 == 1) out.erase(0, out.find('\n') + 1);
  return out;
}

void run_cases(const char* name) {
  const std::string path = std::string(IRGA5_SOURCE_DIR "/tests/data/") + name;
  const std::vector<GoldenCase> cases = read_cases(path);
  EXPECT_FALSE(cases.empty()) << path;
  for (const GoldenCase& c : cases)
    EXPECT_EQ(listing_at(c), c.listing) << name << ':' << c.line_no << ": " << c.groups;
}

TEST(Golden, CodeTable) { run_cases("codes.golden"); }
TEST(Golden, BadCodes) { run_cases("codes-bad.golden"); }

}  // namespace
}  // namespace irga5::disasm
