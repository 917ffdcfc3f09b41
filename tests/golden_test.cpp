// The listing lines of the demonstration program in examples/, checked once
// by hand and kept as the reference.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "disasm/decode_loop.h"

namespace irga5::disasm {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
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
  std::string listing;
  decode_loop(digits, listing);
  EXPECT_EQ(listing, read_file(IRGA5_SOURCE_DIR "/tests/data/demo.lines"));
}

}  // namespace
}  // namespace irga5::disasm
