// The shape of the instruction tables: regularities of the machine's code
// that a mistyped or shifted row would break, over second bytes other than
// those of the golden code table. Every code goes through the decoder.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "disasm/decode.h"
#include "disasm/render.h"

namespace irga5::disasm {
namespace {

std::string tetrad(int v) {
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

struct Text {
  bool line;
  bool single_byte;
  std::string text;
};

// The mnemonic of the instruction `command1 command2` at address `at`, as
// the decoder and the renderer of the listing make it.
Text decode(const std::string& command1, const std::string& command2, std::int64_t at = 0) {
  const std::string digits = command1 + command2;
  const Fetch f = fetch_at(digits, 0, at);
  const Decoded d = disasm::decode(f);
  Text t{d.row != nullptr, d.single_byte, {}};
  if (d.row != nullptr) {
    char room[kLineRoom];
    const Operands op = d.single_byte ? Operands{{}, {}, at} : Operands{f.B2, f.A2, at};
    t.text.assign(room, put_text(room, *d.row, op));
  }
  return t;
}

// `text` with the low tetrad 13 of the second byte 0713 replaced by `a2`.
std::string with_low_tetrad(std::string text, const std::string& a2) {
  for (std::size_t at = 0; (at = text.find("13", at)) != std::string::npos; at += a2.size()) text.replace(at, 2, a2);
  return text;
}

TEST(DisasmTables, SingleByteCodes) {
  // Of the 256 well-formed first bytes, the 144 of these high tetrads are
  // single bytes, and no other.
  int count = 0;
  for (int high = 0; high <= 15; ++high)
    for (int low = 0; low <= 15; ++low) count += decode(tetrad(high) + tetrad(low), "0000").single_byte;
  EXPECT_EQ(count, 144);
  for (const char* high : {"00", "01", "02", "03", "05", "06", "07", "08", "12"}) {
    for (int low = 0; low <= 15; ++low) {
      const std::string code = high + tetrad(low);
      const Text d = decode(code, "");
      EXPECT_TRUE(d.single_byte) << code;
      EXPECT_FALSE(d.text.empty()) << code;
      EXPECT_NE(d.text, kUnsupported) << code;
      // Codes below 0400 call the subroutine at their own code.
      if (code < "0400") {
        EXPECT_EQ(d.text, "JSM " + code);
      } else {
        EXPECT_FALSE(d.text.starts_with("JSM")) << code;
      }
    }
  }
  // DIG0 to DIG9 follow the low tetrad.
  for (int low = 0; low <= 9; ++low)
    EXPECT_EQ(decode("07" + tetrad(low), "").text, "DIG" + std::to_string(low));
}

TEST(DisasmTables, Prefix0412Table) {
  int unsupported = 0;
  for (const std::string_view high : {"04", "05", "06", "07", "12", "13", "14", "15"}) {
    for (int low = 0; low <= 15; ++low) {
      const std::string second = std::string(high) + tetrad(low);
      const Text d = decode("0412", second);
      ASSERT_TRUE(d.line) << second;
      EXPECT_FALSE(d.text.empty()) << second;
      if (d.text == kUnsupported) ++unsupported;
      if (d.text.starts_with("SPCMD")) {
        EXPECT_EQ(d.text, "SPCMD " + second);
      }
      // Exponent steps: SUB #10, #01..#09 in column 04, ADD #00..#09 in column 07.
      if (high == "04" && low <= 9) {
        EXPECT_EQ(d.text, "SUB #" + (low == 0 ? std::string("10") : tetrad(low)) + ",E");
      }
      if (high == "07" && low <= 9) {
        EXPECT_EQ(d.text, "ADD #" + tetrad(low) + ",E");
      }
      if (high == "13") {
        EXPECT_EQ(d.text, kUnsupported);
      }
      if (high == "14" && low >= 8) {
        EXPECT_EQ(d.text, "SETPER");
      }
    }
  }
  EXPECT_EQ(unsupported, 55);
  // Register-indirect second bytes never reach the table: they name the
  // register in their low tetrad.
  const std::pair<const char*, const char*> indirect[] = {
      {"0007", "MOV Y,(R07)"}, {"0107", "MOV (R07),Y"}, {"0207", "MOV X,(R07)"}, {"0307", "MOV (R07),X"},
      {"0807", "SWA R07"},     {"0907", "SWA S07"},     {"1007", "LOADR 07"},    {"1107", "SAVER 07"},
  };
  for (const auto& [second, text] : indirect) EXPECT_EQ(decode("0412", second).text, text) << second;
  // Other high tetrads have no entry.
  for (const char* second : {"1600", "9999", "0416", "1599"})
    EXPECT_FALSE(decode("0412", second).line) << second;
}

// Group 11 repeats the sixteen operations of group 09 in the same order.
TEST(DisasmTables, Groups09And11HaveTheSameOperations) {
  for (int low = 0; low <= 15; ++low) {
    const Text g09 = decode("09" + tetrad(low), "0503");
    const Text g11 = decode("11" + tetrad(low), "0503");
    const Text g10 = decode("10" + tetrad(low), "0503");
    ASSERT_TRUE(g09.line && g10.line && g11.line);
    EXPECT_EQ(g09.text.substr(0, g09.text.find(' ')), g11.text.substr(0, g11.text.find(' '))) << low;
    // Every operation of the three groups shows the low tetrad of the
    // second byte where the golden code table shows the 13 of 0713: a field,
    // never digits written into a row.
    for (const std::string group : {"09", "10", "11"}) {
      const std::string code = group + tetrad(low);
      EXPECT_EQ(decode(code, "0703").text, with_low_tetrad(decode(code, "0713").text, "03")) << code;
    }
  }
}

TEST(DisasmTables, Groups13And15) {
  for (int low = 0; low <= 15; ++low) {
    // Group 13 loads the S register named by its own low tetrad.
    EXPECT_EQ(decode("13" + tetrad(low), "0503").text,
              "MOV #0503, S" + std::to_string(low));
    // Group 15 alternates input and output on the same channel kinds.
    const std::string text = decode("15" + tetrad(low), "0503").text;
    EXPECT_TRUE(text.starts_with(low % 2 == 0 ? "INP" : "OUT")) << text;
    EXPECT_TRUE(text.ends_with(" 0503")) << text;
    if (low % 2 == 1) {
      EXPECT_EQ(text.substr(3), decode("15" + tetrad(low - 1), "0503").text.substr(3));
    }
  }
  // Every first byte of group 14 has a text.
  for (int low = 0; low <= 15; ++low) {
    const Text d = decode("14" + tetrad(low), "0503");
    EXPECT_TRUE(d.line);
    EXPECT_NE(d.text, kUnsupported) << low;
    EXPECT_FALSE(d.text.empty()) << low;
  }
}

// The register of a 0413 instruction is the low tetrad of its second byte,
// whatever the high one.
TEST(DisasmTables, Prefix0413Registers) {
  const char* const texts[16] = {
      "JMP @R05", "JSR @R05",   "CMD R05",     "MOV R05,X",   "MOVD R05,X", "MOV R05,BD", "MOV R05,BP", "MOV S05, M",
      "ABS R05",  "NEG R05",    "CLR R05",     "MOV X,R05",   "MOVH X,R05", "MOV BD,R05", "MOV BP,R05", "MOV M,S05",
  };
  for (int high = 0; high <= 15; ++high) {
    const Text d = decode("0413", tetrad(high) + "05");
    EXPECT_TRUE(d.line);
    EXPECT_EQ(d.text, texts[high]) << high;
  }
}

}  // namespace
}  // namespace irga5::disasm

namespace irga5::disasm {
namespace {

// Marks nothing, as NoPaint does, but is another paint: put_text() then
// takes the long way, field by field.
struct LongWay {
  char* operator()(char* w, Part) const { return w; }
};

// A second byte of two tetrads "00" to "15" picks the row through the
// lists by the kind of the first byte; every other second byte goes the
// long way. Both must give the same row and the same text for every first
// byte, and a row of only texts and copied tetrads is written the short
// way as the long way writes it.
TEST(DisasmTables, SecondBytesOfTwoTetradsPickTheRowsOfTheLongWay) {
  char room[2][kLineRoom];
  for (int code = 0; code < 10000; ++code) {
    char first[5];
    std::snprintf(first, sizeof first, "%04d", code);
    const CodeEntry& entry = code_table[code_index(first)];
    if (entry.single_byte) continue;
    for (int pair = 0; pair < 256; ++pair) {
      const std::string second = tetrad(pair / 16) + tetrad(pair % 16);
      const std::string digits = first + second;
      const Fetch f = fetch_at(digits, 0, 100);
      const Row* row = decode_detail::two_byte_row(entry, f.B2, f.A2);
      ASSERT_EQ(disasm::decode(f).row, row) << digits;
      if (row == nullptr) continue;
      const Operands op{f.B2, f.A2, 100};
      const std::string_view short_way(room[0], static_cast<std::size_t>(put_text(room[0], *row, op) - room[0]));
      const std::string_view long_way(room[1],
                                      static_cast<std::size_t>(put_text(room[1], *row, op, LongWay{}) - room[1]));
      ASSERT_EQ(short_way, long_way) << digits;
    }
  }
}

}  // namespace
}  // namespace irga5::disasm
