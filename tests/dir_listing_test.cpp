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

TEST(DirListingTest, DirectoryLine) {
  auto utf8 = text::Codec::open("UTF-8", nullptr);
  auto koi8r = text::Codec::open("KOI8-R", nullptr);
  EXPECT_EQ(directory_line({}, *utf8), "[]");
  EXPECT_EQ(directory_line({"prog.txt", "tmpfile"}, *utf8), "['prog.txt', 'tmpfile']");
  EXPECT_EQ(directory_line({"it's", "\xD0\x94", "bad\xFF"}, *utf8),
            "[\"it's\", 'Д', 'bad\\udcff']");
  // A name in KOI8-R bytes shows as its letters, in UTF-8 as escaped bytes.
  EXPECT_EQ(directory_line({"\xE4"}, *koi8r), "['Д']");
  EXPECT_EQ(directory_line({"\xE4"}, *utf8), "['\\udce4']");
}

class DirListingDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "irga5-dir-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

TEST_F(DirListingDirTest, ReadsEveryEntryButDotAndDotDot) {
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(read_directory(dir_.c_str(), names), 0);
  EXPECT_TRUE(names.empty());

  const std::set<std::string> made{"prog.txt", ".hidden", "bad\xFF", "tmpfile", "sub"};
  for (const auto& n : made) {
    if (n == "sub")
      std::filesystem::create_directory(dir_ / n);
    else
      std::ofstream(dir_ / n) << "0512\n";
  }
  ASSERT_EQ(read_directory(dir_.c_str(), names), 0);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), made);
  EXPECT_EQ(names.size(), made.size());
}

TEST_F(DirListingDirTest, ReportsTheErrorOfAMissingDirectory) {
  std::vector<std::string> names;
  EXPECT_EQ(read_directory((dir_ / "missing").c_str(), names), ENOENT);
  std::ofstream(dir_ / "file") << "x";
  EXPECT_EQ(read_directory((dir_ / "file").c_str(), names), ENOTDIR);
}

}  // namespace
}  // namespace irga5::console
