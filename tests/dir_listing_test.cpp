/*
 * Checks how a directory is shown as text: the quoting of one name, and the bracketed line that
 * holds the names of its entries. The table test hands UTF-32 names straight to quote_name(),
 * while the fixture tests put real entries into a temporary directory and read them back through
 * DirectoryStream. There open() comes first and must return 0 before write_line() hands the line
 * over in pieces. Names reach the disk as raw bytes, so the codec given to write_line() decides
 * how they show.
 */
#include "console/dir_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace irga5::console {
namespace {

struct QuoteCase {
  const char* what;
  std::u32string name;
  std::string shown;
};

TEST(DirListingTest, QuoteName) {
  const QuoteCase cases[] = {
      {"plain", U"prog.txt", "'prog.txt'"},
      {"empty", U"", "''"},
      {"double quote only", U"a\"b", "'a\"b'"},
      {"single quote only", U"it's", "\"it's\""},
      {"both quotes", U"it's \"x\"", "'it\\'s \"x\"'"},
      {"backslash", U"a\\b", "'a\\\\b'"},
      {"backslash in double quotes", U"'\\\"", "'\\'\\\\\"'"},
      {"tab newline return", U"a\tb\nc\rd", "'a\\tb\\nc\\rd'"},
      {"NUL and 0x01", std::u32string(U"\0\x01", 2), "'\\x00\\x01'"},
      {"0x1f and DEL", U"\x1F\x7F", "'\\x1f\\x7f'"},
      {"C1 control", U"\x85", "'\\x85'"},
      {"no-break space", U"a\u00A0b", "'a\\xa0b'"},
      {"soft hyphen", U"\u00AD", "'\\xad'"},
      {"latin-1 letter", U"é", "'é'"},
      {"ideographic space", U"\u3000", "'\\u3000'"},
      {"line separator", U"\u2028", "'\\u2028'"},
      {"private use", U"\uE000", "'\\ue000'"},
      {"astral private use", U"\U000F0000", "'\\U000f0000'"},
      {"astral unassigned", U"\U0003FFFF", "'\\U0003ffff'"},
      {"astral letter", U"\U0001D400", "'\U0001D400'"},
      {"Cyrillic", U"Программа.txt", "'Программа.txt'"},
      {"minus sign", U"\u2212", "'\u2212'"},
      {"undecodable byte", U"a\xDCFF", "'a\\udcff'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(quote_name(c.name), c.shown);
  }
}

class DirListingDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() overwrites the X's in place, so the pattern has to be a writable string and
    // afterwards holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "irga5-dir-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The directory line of `dir`, collected from the pieces it is made in.
  static std::string line_of(const std::filesystem::path& dir, const text::Codec& codec) {
    DirectoryStream stream;
    EXPECT_EQ(stream.open(dir.c_str()), 0);
    std::string line;
    EXPECT_EQ(stream.write_line(codec, [&line](std::string_view piece) { line += piece; }), 0);
    return line;
  }
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // listing starts.
  void make(const std::string& name) { std::ofstream(dir_ / name) << "0512\n"; }
  std::filesystem::path dir_;
};

// One entry at a time, so that the order the file system returns them in
// does not matter.
TEST_F(DirListingDirTest, DirectoryLine) {
  auto utf8 = text::Codec::open("UTF-8", nullptr);
  auto koi8r = text::Codec::open("KOI8-R", nullptr);
  EXPECT_EQ(line_of(dir_, *utf8), "[]");
  const struct {
    std::string name;
    // A reference, so the codecs opened above must outlive the table.
    const text::Codec& codec;
    std::string shown;
  } cases[] = {
      {"prog.txt", *utf8, "['prog.txt']"},
      {"it's", *utf8, "[\"it's\"]"},
      {"\xD0\x94", *utf8, "['Д']"},
      {"bad\xFF", *utf8, "['bad\\udcff']"},
      // A name in KOI8-R bytes shows as its letters, in UTF-8 as escaped bytes.
      {"\xE4", *koi8r, "['Д']"},
      {"\xE4", *utf8, "['\\udce4']"},
  };
  for (const auto& c : cases) {
    make(c.name);
    EXPECT_EQ(line_of(dir_, c.codec), c.shown) << c.shown;
    std::filesystem::remove(dir_ / c.name);
  }
}

TEST_F(DirListingDirTest, ShowsEveryEntryButDotAndDotDot) {
  auto utf8 = text::Codec::open("UTF-8", nullptr);
  const std::set<std::string> made{"prog.txt", ".hidden", "bad\xFF", "tmpfile", "sub"};
  for (const auto& n : made) {
    if (n == "sub")
      std::filesystem::create_directory(dir_ / n);
    else
      make(n);
  }
  const std::string line = line_of(dir_, *utf8);
  ASSERT_TRUE(line.starts_with("['") && line.ends_with("']")) << line;
  std::set<std::string> shown;
  std::size_t count = 0;
  // Starts after "[" and steps over each ", "; the last entry ends at "]". In "['a', 'b']" the
  // entries start at 1 and 6, then 11 passes the size of 10. This relies on no name containing ",
  // ".
  for (std::size_t at = 1, end; at < line.size(); at = end + 2, ++count) {
    end = line.find(", ", at);
    if (end == std::string::npos) end = line.size() - 1;
    shown.insert(line.substr(at, end - at));
  }
  EXPECT_EQ(shown, (std::set<std::string>{"'prog.txt'", "'.hidden'", "'bad\\udcff'", "'tmpfile'", "'sub'"}));
  // The set would hide an entry listed twice; the count does not.
  EXPECT_EQ(count, made.size());
}

TEST_F(DirListingDirTest, ReportsTheErrorOfAMissingDirectory) {
  DirectoryStream missing;
  EXPECT_EQ(missing.open((dir_ / "missing").c_str()), ENOENT);
  make("file");
  DirectoryStream file;
  EXPECT_EQ(file.open((dir_ / "file").c_str()), ENOTDIR);
}

}  // namespace
}  // namespace irga5::console
