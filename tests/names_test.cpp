// Names from outside wherever the program shows them: a name typed in the
// dialogue or given on the command line, an unknown option, the value of
// SOURCE_DATE_EPOCH. Whatever bytes a name holds, no control character
// reaches the terminal or the listing, every error stays one line, and the
// name reads exactly as the dialogue's directory line shows it.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "run_harness.h"
#include "text/codec.h"

namespace irga5::testing {
namespace {

struct Name {
  const char* label;
  std::string stem;  // the file is stem + ".txt", its listing stem + ".diz"
  std::string utf8;  // the stem as shown in C.UTF-8
  std::string koi8;  // the stem as shown in ru_RU.KOI8-R, in KOI8-R bytes
  bool typed = true;  // a dialogue answer can hold it (a newline ends the answer)
};

// In KOI8-R every byte from 0x80 up is a letter or a box-drawing sign: the
// bytes that are escapes in UTF-8 are characters there and stay as they are.
const Name kNames[] = {
    {"newline", "a\nb", "a\\nb", "a\\nb", false},
    {"tab", "a\tb", "a\\tb", "a\\tb"},
    {"terminal title", "\x1b]0;x\a", "\\x1b]0;x\\x07", "\\x1b]0;x\\x07"},
    {"screen clear", "\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
    {"DEL", "a\x7f", "a\\x7f", "a\\x7f"},
    {"C1 control U+0085", "a\xc2\x85", "a\\x85", "a\xc2\x85"},
    {"byte not valid in UTF-8", "a\xff", "a\\udcff", "a\xff"},
    {"backslash", "a\\b", "a\\\\b", "a\\\\b"},
    {"leading dash", "-x", "-x", "-x"},
    {"ordinary", "prog", "prog", "prog"},
    {"Cyrillic", "программа", "программа", "программа"},
};

// The position of the first byte that a terminal would take as a command
// (a control other than the line end, DEL), or npos.
std::size_t first_control(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return i;
  }
  return std::string::npos;
}

std::size_t lines(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

struct Locale {
  const char* name;
  std::unique_ptr<text::Codec> codec;
  std::string open, close;  // the quotes around a name in an error line

  std::string enc(const std::string& utf8) const { return codec->encode(utf8); }
  const std::string& shown(const Name& n) const { return codec->utf8() ? n.utf8 : n.koi8; }
};

std::unique_ptr<text::Codec> codec(const char* codeset) {
  std::string error;
  auto c = text::Codec::open(codeset, &error);
  EXPECT_NE(c, nullptr) << error;
  return c;
}

std::vector<Locale> locales() {
  std::vector<Locale> v;
  v.push_back({"C.UTF-8", codec("UTF-8"), "«", "»"});
  if (have_koi8r_locale()) v.push_back({"ru_RU.KOI8-R", codec("KOI8-R"), "\"", "\""});
  return v;
}

RunResult command(const Scratch& s, const Locale& l, const std::vector<std::string>& args,
                  const std::string& env = "") {
  return s.run("", l.name, env, "/usr/bin:/bin", "exec \"$IRGA5_BIN\"" + words(args));
}

void clean(const RunResult& r, const std::string& where) {
  EXPECT_EQ(first_control(r.out), std::string::npos) << where << ", standard output: " << r.out;
  EXPECT_EQ(first_control(r.err), std::string::npos) << where << ", standard error: " << r.err;
}

TEST(Names, ShownEscapedWhereverTheyAppear) {
  const std::vector<Locale> ls = locales();
  for (const Locale& l : ls) {
    for (const Name& n : kNames) {
      SCOPED_TRACE(std::string(l.name) + ", " + n.label);
      const std::string file = n.stem + ".txt";
      const std::string shown = l.shown(n);
      const std::string quoted_file = l.open + shown + ".txt" + l.close;
      const std::string header_line = l.enc("Дизассемблирование файла  ") + shown + ".txt    " + today() + "\n\n";
      const std::string read_failed = l.enc("irga5dis: не удалось прочитать исходный файл ") + quoted_file + ": ";

      if (n.typed) {
        // The dialogue: the directory line, the size line, the closing line
        // and the listing's header.
        Scratch s;
        s.put(file, kProg);
        const RunResult r = s.run("n\n" + file + "\n", l.name);
        clean(r, "dialogue");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(l.enc("Список файлов текущего каталога: ") + "\n['" + shown + ".txt']\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(l.enc("Дизассемблируем файл  ") + shown + ".txt" + l.enc("   Размер: 0 Кбайт") + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(l.enc("Листинг находится в текущем каталоге в файле  ") + shown + ".diz\n"),
                  std::string::npos)
            << r.out;
        const std::string listing = s.get(n.stem + ".diz");
        EXPECT_TRUE(listing.starts_with(header_line)) << listing;
        EXPECT_EQ(first_control(listing), std::string::npos) << listing;

        // A source that cannot be read: one error line.
        Scratch d;
        std::filesystem::create_directories(d.path(file));
        const RunResult e = d.run("n\n" + file + "\n", l.name);
        clean(e, "dialogue, a directory");
        EXPECT_EQ(e.status, 1);
        EXPECT_TRUE(e.err.starts_with(read_failed)) << e.err;
        EXPECT_EQ(lines(e.err), 1u) << e.err;
      }

      Scratch s;
      s.put(file, kProg);
      // A FILE that does not exist.
      const RunResult missing = command(s, l, {"--", n.stem + ".none.txt"});
      clean(missing, "missing FILE");
      EXPECT_EQ(missing.status, 1);
      EXPECT_TRUE(missing.err.starts_with(l.enc("irga5dis: не удалось прочитать исходный файл ") + l.open + shown +
                                          ".none.txt" + l.close + ": "))
          << missing.err;
      EXPECT_EQ(lines(missing.err), 1u) << missing.err;

      // The listing's header, on standard output and in the file.
      const RunResult to_stdout = command(s, l, {"-o", "-", "--", file});
      clean(to_stdout, "-o -");
      EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
      EXPECT_TRUE(to_stdout.out.starts_with(header_line)) << to_stdout.out;
      const RunResult to_file = command(s, l, {"--", file});
      EXPECT_EQ(to_file.status, 0) << to_file.err;
      const std::string listing = s.get(n.stem + ".diz");
      EXPECT_TRUE(listing.starts_with(header_line)) << listing;
      EXPECT_EQ(first_control(listing), std::string::npos) << listing;

      // An unknown option.
      const RunResult option = command(s, l, {"--" + file});
      clean(option, "unknown option");
      EXPECT_EQ(option.status, 2);
      EXPECT_EQ(option.err, l.enc("irga5dis: неизвестная опция ") + l.open + "--" + shown + ".txt" + l.close +
                                l.enc("; см. irga5dis --help") + "\n");

      // SOURCE_DATE_EPOCH, before anything else in either mode.
      const std::string env = "SOURCE_DATE_EPOCH=" + quote(file) + "; export SOURCE_DATE_EPOCH;";
      const std::string epoch_err = l.enc("irga5dis: неверное значение SOURCE_DATE_EPOCH ") + quoted_file +
                                    l.enc(": нужно число секунд от 01.01.1970 по UTC, не позже 9999 года") + "\n";
      for (const bool dialogue : {false, true}) {
        const RunResult r = dialogue ? s.run("n\n" + file + "\n", l.name, env) : command(s, l, {"--", file}, env);
        clean(r, dialogue ? "SOURCE_DATE_EPOCH, dialogue" : "SOURCE_DATE_EPOCH, command line");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, epoch_err);
        EXPECT_EQ(r.out, "");
      }
    }
  }
}

// In the dialogue only a name under which nothing exists is "not found";
// a name that cannot be reached for another reason is one error line with
// that reason.
TEST(Names, UnreachableIsNotNotFound) {
  struct Case {
    const char* label;
    std::string typed;
    int err;  // 0: "not found"
    bool as_nobody = false;
  };
  const Case cases[] = {
      {"nothing under the name", "missing.txt", 0},
      {"a file taken for a directory", "prog.txt/x", 0},
      {"a loop of links", "loop.txt", ELOOP},
      {"a component of 300 bytes", std::string(300, 'a') + ".txt", ENAMETOOLONG},
      {"a directory closed to the user", "closed/prog.txt", EACCES, true},
  };
  const bool can_drop = geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.as_nobody && !can_drop) continue;  // root is let in everywhere; without setpriv it stays root
    Scratch s;
    s.put("prog.txt", kProg);
    std::filesystem::create_symlink("loop.txt", s.path("loop.txt"));
    std::filesystem::create_directories(s.path("closed"));
    s.put("closed/prog.txt", kProg);
    ASSERT_EQ(chmod(s.path("closed").c_str(), 0700), 0);
    std::string launcher = "exec \"$IRGA5_BIN\"";
    if (c.as_nobody) {
      // The user 65534 may enter the scratch directory and list it, no more.
      ASSERT_EQ(chmod(s.root().c_str(), 0711), 0);
      ASSERT_EQ(chmod(s.dir().c_str(), 0755), 0);
      launcher = "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$IRGA5_BIN\"";
    }
    const std::vector<std::string> before = s.names();
    const RunResult r = s.run("n\n" + c.typed + "\n", "C.UTF-8", "", "/usr/bin:/bin", launcher);
    const bool not_found = r.out.find("Файл с таким именем в текущем каталоге не найден.") != std::string::npos;
    if (c.err == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(not_found) << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_FALSE(not_found) << r.out;
      EXPECT_EQ(r.err, "irga5dis: не удалось прочитать исходный файл «" + c.typed + "»: " + std::strerror(c.err) + "\n");
    }
    EXPECT_EQ(s.names(), before);
  }
}

}  // namespace
}  // namespace irga5::testing
