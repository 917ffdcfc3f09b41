#include "source/normalise.h"

#include <gtest/gtest.h>

namespace irga5::source {
namespace {

// The digits of a whole source held in memory.
std::string normalise(std::string_view source, const text::Codec& codec) {
  std::string digits;
  StringSink sink(digits);
  Normaliser n(codec);
  n.push(source, sink);
  n.finish(sink);
  return digits;
}

const text::Codec& utf8_codec() {
  static const auto codec = text::Codec::open("UTF-8", nullptr);
  return *codec;
}

const text::Codec& koi8r_codec() {
  static const auto codec = text::Codec::open("KOI8-R", nullptr);
  return *codec;
}

struct Case {
  const char* what;
  std::string source;
  std::string digits;
};

// Every case is run on the whole source in one push() and again with one
// byte per push(), so that a line end, a multi-byte character or the
// byte-order mark split between two chunks is covered too; the pieces past
// the hold limit come each after an empty one.
void run_cases(const std::vector<Case>& cases, const text::Codec& codec) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(normalise(c.source, codec), c.digits);

    Normaliser n(codec);
    std::string digits;
    StringSink sink(digits);
    for (char ch : c.source) n.push(std::string_view(&ch, 1), sink);
    n.finish(sink);
    EXPECT_EQ(digits, c.digits) << "byte by byte";

    // Lines longer than the hold limit are judged piece by piece; tiny
    // limits put every case through that path, with the same result.
    // Pieces of four and five bytes end a piece right after a code group
    // and right after its line end.
    for (std::size_t limit = 0; limit <= 6; ++limit) {
      for (std::size_t step : {1u, 2u, 3u, 4u, 5u, 7u}) {
        Normaliser piecewise(codec, limit);
        std::string got;
        StringSink sink(got);
        for (std::size_t i = 0; i < c.source.size(); i += step) {
          piecewise.push({}, sink);
          piecewise.push(std::string_view(c.source).substr(i, step), sink);
          EXPECT_LE(piecewise.held(), limit) << "bytes held past the hold limit";
        }
        piecewise.finish(sink);
        EXPECT_EQ(got, c.digits) << "hold limit " << limit << ", pieces of " << step;
      }
    }
  }
}

TEST(NormaliseTest, PaddingAndFiltering) {
  run_cases({
                {"5", "5\n", "0005"},
                {"12", "12\n", "0012"},
                {"512", "512\n", "0512"},
                {"0512", "0512\n", "0512"},
                {"two groups", "00000512\n", "00000512"},
                {"five digits", "12345\n", "12345"},
                {"empty line", "\n", ""},
                {"inner space", "05 12\n", ""},
                {"minus", "-5\n", ""},
                {"plus", "+5\n", ""},
                {"trailing semicolon", "0512;\n", ""},
                // Four bytes and a line end, one of them a neighbour of the
                // digits, in each place.
                {"slash first", "/512\n", ""},
                {"colon second", "0:12\n", ""},
                {"slash third", "05/2\n", ""},
                {"colon last", "051:\n", ""},
                {"space last", "051 \n", "0051"},
                {"title and comments", "Program\n\n0005\n; comment\n0512\n", "00050512"},
                {"empty source", "", ""},
            },
            utf8_codec());
}

// Long lines judged piece by piece: digits handed on early are taken back
// when the line turns out not to be a code line.
TEST(NormaliseTest, LongLinesPieceByPiece) {
  run_cases({
                {"digits then a letter", "0600\n" + std::string(40, '1') + "x\n0512\n", "06000512"},
                {"digits, blank, digit", "0600\n" + std::string(40, '1') + " 1\n0512\n", "06000512"},
                {"blanks then a short group", std::string(40, ' ') + "5" + std::string(40, ' ') + "\n", "0005"},
                {"blanks only", std::string(40, ' ') + "\n0512", "0512"},
                {"long code line", std::string(40, '0') + "0512\n", std::string(40, '0') + "0512"},
                {"long line ending in a fullwidth digit", std::string(40, '1') + "\xef\xbc\x95\n",
                 std::string(40, '1') + "5"},
                {"long line ending in a no-break space", std::string(40, '1') + "\xc2\xa0\n", std::string(40, '1')},
                {"long line with an invalid byte", "0600\n" + std::string(40, '1') + "\xff\n", "0600"},
                {"a long line last, without a line end", "0600\n" + std::string(40, '7'),
                 "0600" + std::string(40, '7')},
            },
            utf8_codec());
}

TEST(NormaliseTest, LineEnds) {
  run_cases({
                {"LF", "0005\n0512\n", "00050512"},
                {"CRLF", "0005\r\n0512\r\n", "00050512"},
                {"CR", "5\r512\r", "00050512"},
                {"mixed", "5\r\n\n512\r\r12", "000505120012"},
                {"no end after the last line", "0005\n512", "00050512"},
                {"CR at the very end", "0005\r", "0005"},
            },
            utf8_codec());
}

TEST(NormaliseTest, CrLfSplitBetweenChunksIsOneLineEnd) {
  // "\r" ends the line at once; the "\n" that opens the next chunk belongs
  // to it, and the lines after it are still read whole.
  Normaliser n(utf8_codec());
  std::string digits;
  StringSink sink(digits);
  n.push("5\r", sink);
  EXPECT_EQ(digits, "0005");
  n.push("", sink);
  n.push("\n12\r", sink);
  n.push("\n", sink);
  n.push("7", sink);
  n.finish(sink);
  EXPECT_EQ(digits, "000500120007");
}

TEST(NormaliseTest, WhiteSpaceAtBothEnds) {
  run_cases({
                {"spaces and tabs", " \t0512 \t\n", "0512"},
                {"vertical tab, form feed", "\v\f12\f\v\n", "0012"},
                {"separator controls", "\x1C\x1D" "5\x1E\x1F\n", "0005"},
                {"no-break space", "\u00A0" "512\u00A0\n", "0512"},
                {"figure space", "\u2007" "512\n", "0512"},
                {"narrow no-break space", "512\u202F\n", "0512"},
                {"ideographic space", "\u3000" "5\u3000\n", "0005"},
                {"next line 0x85", "\u0085" "5\u0085\n", "0005"},
                {"line separator", "5\u2028\n", "0005"},
                {"zero width space is not space", "\u200B" "5\n", ""},
                {"no-break space inside", "05\u00A0" "12\n", ""},
            },
            utf8_codec());
}

TEST(NormaliseTest, ByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  run_cases({
                {"at the start", bom + "0005\n0512\n", "00050512"},
                {"at the start with space", bom + " 5\n", "0005"},
                {"alone at the start", bom + "\n12\n", "0012"},
                {"in the middle", "0005\n" + bom + "0512\n", "0005"},
                {"after an empty first line", "\n" + bom + "0512\n", ""},
                {"at the end of a line", "0005" + bom + "\n", ""},
                // Only the very first bytes of the source: after white space
                // on the first line the mark is an ordinary character.
                {"after a form feed, no line end", "\f" + bom + "0", ""},
                {"after a space", " " + bom + "5\n12\n", "0012"},
                {"after a blank first line ended by CR", "\t\r" + bom + "5\n", ""},
                {"after a no-break space", "\u00A0" + bom + "5\n", ""},
                {"twice at the start", bom + bom + "5\n", ""},
            },
            utf8_codec());
}

TEST(NormaliseTest, DigitsOfOtherScripts) {
  run_cases({
                {"fullwidth", "０５１２\n", "0512"},
                {"Arabic-Indic", "٠٥١٢\n", "0512"},
                {"padded by characters", "٥\n", "0005"},
                {"superscript", "²\n", "0002"},
                {"mixed with ASCII", "05１2\n", "0512"},
                {"circled digit", "③\n", "0003"},
                {"fraction is no digit", "½\n", ""},
            },
            utf8_codec());
}

TEST(NormaliseTest, InvalidBytesSpoilOnlyTheirLine) {
  run_cases({
                {"0xFF", "0005\n05\xFF" "12\n0512\n", "00050512"},
                {"after the digits", "0005\xFF\n0512\n", "0512"},
                {"truncated sequence", "\xD0\n12", "0012"},
                {"encoded surrogate", "\xED\xB3\xBF" "5\n7", "0007"},
            },
            utf8_codec());
}

// An encoding in which ASCII bytes are other characters (EBCDIC): the
// bytes of ASCII digits are no digits there, its own digits are.
TEST(NormaliseTest, EncodingWhereAsciiBytesAreOtherCharacters) {
  const auto ebcdic = text::Codec::open("IBM037", nullptr);
  ASSERT_TRUE(ebcdic);
  ASSERT_FALSE(ebcdic->ascii_compatible());
  EXPECT_EQ(normalise("0512\n", *ebcdic), "");
  EXPECT_EQ(normalise("\xF0\xF5\xF1\xF2\n", *ebcdic), "0512");
}

TEST(NormaliseTest, Koi8rSource) {
  // "Программа" in KOI8-R: a comment line, ignored.
  const std::string comment = "\xF0\xD2\xCF\xC7\xD2\xC1\xCD\xCD\xC1";
  run_cases({
                {"comment between code lines", comment + "\r\n0005\r\n" + comment + " 7\r\n512\r\n",
                 "00050512"},
                // In KOI8-R 0xA0 is a box-drawing character, not a space.
                {"0xA0 is not space", "\xA0" "5\n12\n", "0012"},
                // The UTF-8 byte-order mark means three letters in KOI8-R.
                {"no byte-order mark", "\xEF\xBB\xBF" "5\n12\n", "0012"},
            },
            koi8r_codec());
}

// Past the hold limit a line is judged as it streams, whatever its
// characters: the digits of a code line are handed on, and a line spoilt at
// its very end is taken back whole.
TEST(NormaliseTest, LongLinesBeyondAsciiInConstantMemory) {
  const std::string ya = "\xD0\xAF";           // Я
  const std::string ideographic = "\xE3\x80\x80";  // U+3000, white space
  const std::string fullwidth7 = "\xEF\xBC\x97";   // ７
  struct Long {
    const char* what;
    const text::Codec& codec;
    std::string line;
    std::string digits;
  };
  const Long cases[] = {
      {"letters", utf8_codec(), [&] { std::string l; for (int i = 0; i < 50000; ++i) l += ya; return l; }(), ""},
      {"KOI8-R high bytes", koi8r_codec(), std::string(100000, '\xF1'), ""},
      {"digits spoilt at the end", utf8_codec(), std::string(100000, '3') + "x", ""},
      {"digits spoilt by a letter at the end", utf8_codec(), std::string(100000, '3') + ya, ""},
      {"wide spaces around fullwidth digits", utf8_codec(),
       [&] {
         std::string l;
         for (int i = 0; i < 20000; ++i) l += ideographic;
         for (int i = 0; i < 20000; ++i) l += fullwidth7;
         for (int i = 0; i < 20000; ++i) l += ideographic;
         return l;
       }(),
       std::string(20000, '7')},
      {"a character cut between every two pieces", utf8_codec(),
       [&] { std::string l; for (int i = 0; i < 30000; ++i) l += fullwidth7; return l; }(), std::string(30000, '7')},
  };
  for (const Long& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t piece : {4096u, 4097u, 65536u}) {
      Normaliser n(c.codec, 1000);
      std::string digits;
      StringSink sink(digits);
      n.push("0005\n", sink);
      for (std::size_t i = 0; i < c.line.size(); i += piece) {
        n.push(std::string_view(c.line).substr(i, piece), sink);
        ASSERT_LE(n.held(), 1000u);
      }
      n.push("\n0512\n", sink);
      n.finish(sink);
      EXPECT_EQ(digits, "0005" + c.digits + "0512") << "pieces of " << piece;
    }
  }
}

TEST(NormaliseTest, LongLineAcrossManyChunks) {
  // A line longer than any chunk is held until its end arrives.
  const std::string line(10000, '7');
  Normaliser n(utf8_codec());
  std::string digits;
  StringSink sink(digits);
  for (std::size_t i = 0; i < line.size(); i += 1000) n.push(std::string_view(line).substr(i, 1000), sink);
  EXPECT_EQ(digits, "");
  n.push("\n5", sink);
  EXPECT_EQ(digits, line);
  n.finish(sink);
  EXPECT_EQ(digits, line + "0005");
}

}  // namespace
}  // namespace irga5::source
