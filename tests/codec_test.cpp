/*
 * Checks how text moves between the bytes of a named codeset and UTF-32 code points. A codec is
 * opened by name and then used in three ways: strict decode, which refuses malformed input,
 * decode_escaped, which keeps bad bytes as special code points, and encode, which takes UTF-8. The
 * tests are mainly tables of literal bytes; a table that spans several codesets opens a fresh
 * codec per row, so no converter state passes between rows. The last group covers the character
 * helpers and feeds the output of append_utf8 back through the strict decoder.
 */
#include "text/codec.h"

#include <gtest/gtest.h>

#include "text/unicode.h"

namespace irga5::text {
namespace {

// ASSERT_NE needs a void function, so a failed open is only recorded here and null is returned;
// the table loops test the result before using it.
std::unique_ptr<Codec> open_or_fail(std::string_view name) {
  std::string error;
  auto codec = Codec::open(name, &error);
  EXPECT_NE(codec, nullptr) << error;
  return codec;
}

struct OpenCase {
  const char* codeset;
  // Also true for the ASCII names and the empty name, whose rows expect the two-byte UTF-8 form of
  // Д.
  bool utf8;
  // False where a byte below 0x80 need not mean its ASCII character: in UTF-16LE the letter Д is
  // 14 04, both in that range.
  bool ascii_compatible;
  std::string de;  // the letter Д in the encoding; "?" where it has none
};

TEST(CodecTest, OpenTellsTheKindOfEncoding) {
  const OpenCase cases[] = {
      {"UTF-8", true, true, "\xD0\x94"},
      {"utf8", true, true, "\xD0\x94"},
      {"ANSI_X3.4-1968", true, true, "\xD0\x94"},  // the C locale
      {"ASCII", true, true, "\xD0\x94"},
      {"US-ASCII", true, true, "\xD0\x94"},
      {"", true, true, "\xD0\x94"},
      {"KOI8-R", false, true, "\xE4"},
      {"CP1251", false, true, "\xC4"},
      {"ISO-8859-8", false, true, "?"},
      {"UTF-16LE", false, false, std::string("\x14\x04", 2)},
      {"ISO-2022-JP", false, false, "\x1B$B'%\x1B(B"},  // ASCII bytes switch a state
      {"IBM037", false, false, "\x6F"},  // EBCDIC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset);
    auto codec = open_or_fail(c.codeset);
    // The failure is already recorded; skipping lets the remaining encodings still be checked.
    if (!codec) continue;
    EXPECT_EQ(codec->utf8(), c.utf8);
    EXPECT_EQ(codec->ascii_compatible(), c.ascii_compatible);
    EXPECT_EQ(codec->encode("Д"), c.de);
  }
}

TEST(CodecTest, OpenRefusesAnUnknownCodeset) {
  std::string error;
  EXPECT_EQ(Codec::open("NO-SUCH-CODESET-42", &error), nullptr);
  EXPECT_NE(error.find("NO-SUCH-CODESET-42"), std::string::npos);
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  bool valid;
  std::u32string text;  // when valid
};

TEST(CodecTest, Utf8DecodeIsStrict) {
  auto codec = open_or_fail("UTF-8");
  // Overlong forms must fail although their bits spell a character: C0 AF carries 00000 101111,
  // which is 0x2F, the slash. ED B3 BF works out to the surrogate U+DCFF, and F4 90 80 80 to
  // 0x110000, one past the last code point.
  const DecodeCase cases[] = {
      {"ascii", "0512", true, U"0512"},
      {"empty", "", true, U""},
      {"two-byte", "\xD0\x94", true, U"Д"},
      {"three-byte", "\xE2\x88\x92", true, U"\u2212"},
      {"four-byte", "\xF0\x9F\x98\x80", true, U"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
      {"stray continuation", "a\x80", false, {}},
      {"0xFF", "\xFF", false, {}},
      {"overlong slash", "\xC0\xAF", false, {}},
      {"overlong three-byte", "\xE0\x80\xAF", false, {}},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false, {}},
      {"encoded surrogate", "\xED\xB3\xBF", false, {}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, {}},
      {"truncated at the end", "0\xE2\x88", false, {}},
      {"truncated before ascii", "\xE2\x88" "0", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::u32string out;
    EXPECT_EQ(codec->decode(c.bytes, out), c.valid);
    // After a refusal the contents of out are left open.
    if (c.valid) {
      EXPECT_EQ(out, c.text);
    }
  }
}

TEST(CodecTest, Koi8rDecodeAndEncode) {
  auto codec = open_or_fail("KOI8-R");
  const std::string koi8 = "\xE4\xC9\xDA\xC1\xD3\xD3\xC5\xCD\xC2\xCC\xC5\xD2";  // Дизассемблер
  std::u32string out;
  ASSERT_TRUE(codec->decode(koi8 + " 5", out));
  EXPECT_EQ(out, U"Дизассемблер 5");
  EXPECT_EQ(codec->encode("Дизассемблер"), koi8);
  EXPECT_EQ(codec->encode("AX 12"), "AX 12");
  // No minus sign, euro or ideograph in KOI8-R: one "?" per character.
  EXPECT_EQ(codec->encode("\u2212" "1 \u20AC \U0001F600"), "?1 ? ?");
  // What is not a character at all becomes "?" too.
  EXPECT_EQ(codec->encode("a\xFF" "b\xED\xB3\xBF"), "a?b?");
  // encode appends.
  std::string s = "x";
  // D0 B4 is the lowercase д, C4 in KOI8-R; the x already in the string has to survive.
  codec->encode("\xD0\xB4", s);
  EXPECT_EQ(s, "x\xC4");
}

TEST(CodecTest, StrictDecodeRefusesUnmappedBytes) {
  // 0xD2 has no character in windows-1253 (Greek).
  auto codec = open_or_fail("windows-1253");
  std::u32string out;
  EXPECT_FALSE(codec->decode("a\xD2" "b", out));
  EXPECT_TRUE(codec->decode("a\xC1" "b", out));
  EXPECT_EQ(out, U"aΑb");
  // The converter is not left stuck after a failure.
  EXPECT_TRUE(codec->decode("12", out));
  // The string still held the previous result, so this also shows that decode replaces its output,
  // where encode appends.
  EXPECT_EQ(out, U"12");
}

TEST(CodecTest, Utf8EncodeLeavesTextAlone) {
  auto codec = open_or_fail("UTF-8");
  // The last three bytes are an encoded surrogate, which decode refuses and the KOI8-R encoder
  // turns into "?"; encoding to UTF-8 passes them through unchanged.
  const std::string text = "Дизассемблер \u2212 \xED\xB3\xBF";
  EXPECT_EQ(codec->encode(text), text);
}

struct EscapeCase {
  const char* codeset;
  std::string bytes;
  std::u32string expected;
};

// A bad byte b becomes 0xDC00 + b, so FF gives U+DCFF. Strict decoding never yields a surrogate,
// so an escape cannot be confused with real text. That is why ED B3 BF must give three escapes:
// read as U+DCFF, it would look like an escaped FF.
TEST(CodecTest, DecodeEscapedKeepsBadBytes) {
  // The literals are split because a hex escape takes every hex digit that follows, and "b" and
  // "0" are such digits.
  const EscapeCase cases[] = {
      {"UTF-8", "a\xFF" "b", U"a\xDCFF" "b"},
      {"UTF-8", "\xD0\x94\xD0", U"Д\xDCD0"},
      {"UTF-8", "\xE2\x88" "0", U"\xDCE2\xDC88" "0"},
      {"UTF-8", "\xED\xB3\xBF", U"\xDCED\xDCB3\xDCBF"},
      {"UTF-8", "\xC0\xAF", U"\xDCC0\xDCAF"},
      {"KOI8-R", "\xE4\xFF", U"Д\u042A"},  // every byte is a letter in KOI8-R
      {"windows-1253", "x\xD2y\xC1", U"x\xDCD2yΑ"},
      // A broken pair escapes only its lead byte; the "b" after it stays.
      {"EUC-JP", "\xA4\xA2\xA1" "b", U"\u3042\xDCA1" "b"},
      {"EUC-JP", "a\xA4", U"a\xDCA4"},  // cut short at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset + (" " + c.bytes));
    auto codec = open_or_fail(c.codeset);
    if (codec) {
      EXPECT_EQ(codec->decode_escaped(c.bytes), c.expected);
    }
  }
}

}  // namespace
}  // namespace irga5::text

namespace irga5::text {
namespace {

TEST(CodecUnicodeTest, SpaceIsTheTrimmingSet) {
  // The separators 1C to 1F count although Unicode's White_Space property leaves them out, and so
  // do the no-break spaces A0, 2007 and 202F.
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,  0x1E,
                             0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2007, 0x200A,
                             0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces) EXPECT_TRUE(is_space(c)) << std::hex << static_cast<unsigned>(c);
  // Near misses: the neighbours of 09 to 0D, zero-width characters, an escaped byte and a value
  // beyond Unicode, which must simply answer false.
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x30, 0x7F, 0x200B, 0xFEFF, 0x180E, 0xDCFF, 0x110000};
  for (char32_t c : others) EXPECT_FALSE(is_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(CodecUnicodeTest, DigitValue) {
  // What counts is one character standing for a single digit, in any of these scripts or styles; ⑩
  // is one character worth ten, so it gives -1.
  const std::pair<char32_t, int> cases[] = {
      {U'0', 0},      {U'9', 9},       {U'７', 7},  // fullwidth
      {U'٣', 3},      {U'३', 3},       {U'²', 2},   // Arabic-Indic, Devanagari, superscript
      {U'③', 3},      {U'𝟠', 8},                    // circled, mathematical
      {U'a', -1},     {U'½', -1},      {U'Ⅻ', -1},  // letter, fraction, Roman numeral
      {U'一', -1},    {U'⑩', -1},      {0xFEFF, -1}, {0x110000, -1},
  };
  for (const auto& [c, v] : cases) EXPECT_EQ(digit_value(c), v) << std::hex << static_cast<unsigned>(c);
}

TEST(CodecUnicodeTest, Utf8RoundTrip) {
  const std::u32string text = U"a\u00A0Д\u2212\xDCFF\U0001F600";
  std::string utf8;
  for (char32_t c : text) append_utf8(utf8, c);
  // The lone surrogate is written like any three-byte character: DCFF splits into 1101 110011
  // 111111, giving ED B3 BF.
  EXPECT_EQ(utf8, "a\xC2\xA0\xD0\x94\xE2\x88\x92\xED\xB3\xBF\xF0\x9F\x98\x80");
  // Back through the codec, but for the lone surrogate, which no strict
  // decoder takes.
  const std::u32string valid = U"a\u00A0Д\u2212\U0001F600";
  std::string valid_utf8;
  for (char32_t c : valid) append_utf8(valid_utf8, c);
  std::u32string back;
  ASSERT_TRUE(open_or_fail("UTF-8")->decode(valid_utf8, back));
  EXPECT_EQ(back, valid);
}

}  // namespace
}  // namespace irga5::text
