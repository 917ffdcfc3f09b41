// The character column: the machine's text code. Every character also stands
// in the golden code table (tests/data/codes.golden); these are its rules.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "disasm/decode.h"

namespace irga5::disasm {
namespace {

// The character column of the byte `group`, as the decoder gives it for
// the first byte of an instruction.
std::string_view simvol(std::string_view group) { return decode(fetch_at(group, 0, 0)).simvol1; }

std::string code_group(int high, int low) {
  std::string g(4, '0');
  g[0] = static_cast<char>('0' + high / 10);
  g[1] = static_cast<char>('0' + high % 10);
  g[2] = static_cast<char>('0' + low / 10);
  g[3] = static_cast<char>('0' + low % 10);
  return g;
}

// Byte values 32 to 95 are printed as ASCII, but for the few characters the
// machine lacks and the apostrophe, printed as a grave accent.
TEST(Charset, AsciiRowsFollowTheByteValue) {
  for (int high = 2; high <= 5; ++high) {
    for (int low = 0; low <= 15; ++low) {
      const char ascii = static_cast<char>(16 * high + low);
      std::string_view expected(&ascii, 1);
      if (std::string_view(" \"$\\^").find(ascii) != std::string_view::npos) expected = ".";
      if (ascii == '\'') expected = "`";
      EXPECT_EQ(simvol(code_group(high, low)), expected) << code_group(high, low);
    }
  }
}

// Rows "06" and "07" are 31 different Cyrillic capitals (never a Latin
// look-alike), and byte value 127 is not printed.
TEST(Charset, CyrillicRows) {
  std::u32string seen;
  for (int high = 6; high <= 7; ++high) {
    for (int low = 0; low <= 15; ++low) {
      const std::string_view c = simvol(code_group(high, low));
      if (high == 7 && low == 15) {
        EXPECT_EQ(c, ".");
        continue;
      }
      ASSERT_EQ(c.size(), 2u) << code_group(high, low);
      const auto b0 = static_cast<unsigned char>(c[0]), b1 = static_cast<unsigned char>(c[1]);
      const char32_t cp = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
      EXPECT_EQ(b0 & 0xE0u, 0xC0u);
      EXPECT_TRUE(cp >= U'\u0410' && cp <= U'\u042F') << code_group(high, low);
      EXPECT_EQ(seen.find(cp), std::u32string::npos) << code_group(high, low);
      seen += cp;
    }
  }
  EXPECT_EQ(simvol("0600"), "\u042e");  // Ю
  EXPECT_EQ(simvol("0601"), "\u0410");  // А
  EXPECT_EQ(simvol("0701"), "\u042f");  // Я
  EXPECT_EQ(simvol("0714"), "\u0427");  // Ч
}

TEST(Charset, CodeGroupsWithoutACharacter) {
  for (std::string_view g : {"0216", "0799", "0800", "0100", "1500", "020", "02", "", "02x1", "0x01"})
    EXPECT_EQ(simvol(g), ".") << g;
}

}  // namespace
}  // namespace irga5::disasm
