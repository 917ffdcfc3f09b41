// The command line's answers of its own: --help and --version answer and
// exit, a command line the program cannot use is refused before anything is
// read or written. Run through the built binary, as a user runs it. The
// listings made from the command line are in batch_test.cpp.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/doc_pages.h"
#include "run_harness.h"
#include "text/codec.h"

namespace irga5::testing {
namespace {

const std::string kVersion =
    "irga5dis 3.2.2\n"
    "Copyright (C) 2026 The irga5dis developers\n"
    "Лицензия MIT: программу можно использовать, изменять и распространять\n"
    "свободно; она поставляется без каких-либо гарантий.\n";
const std::string kHelpStart = "Использование: irga5dis [--no-sound]\n"
                               "               irga5dis [ОПЦИЯ]... ФАЙЛ...\n";
// The binary in its build tree points at the page of the source tree.
const std::string kHelpEnd = "\nСправочная страница: man -l " IRGA5_SOURCE_DIR "/docs/irga5dis.ru.1\n";
const std::string kDocLine = "Документация (simulator.md, formats.md, disassembler.md): ";

// Runs irga5dis with `args` in a directory holding prog.txt, with answers
// on standard input that would take a dialogue all the way to a listing.
// `redirect` is applied to the program itself (e.g. ">/dev/full").
RunResult run_with(const Scratch& s, const std::vector<std::string>& args, const std::string& locale = "C.UTF-8",
                   const std::string& redirect = "") {
  const std::string cmd = "exec \"$IRGA5_BIN\"" + words(args) + " " + redirect;
  return s.run("д\nprog.txt\n", locale, "", "/usr/bin:/bin", "exec /bin/sh -c " + quote(cmd));
}

// Whether a directory holds the three pages the program points at.
bool holds_pages(const fs::path& dir) {
  for (const char* page : {"simulator.md", "formats.md", "disassembler.md"})
    if (!fs::is_regular_file(dir / page)) return false;
  return true;
}

// One line naming the problem, exit status 2, and nothing read or written.
TEST(CommandLine, UsageErrorsTouchNothing) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "неизвестная опция «--bogus»"},
      {{"--bogus=1", "prog.txt"}, "неизвестная опция «--bogus»"},
      {{"--helpx"}, "неизвестная опция «--helpx»"},
      {{"--HELP"}, "неизвестная опция «--HELP»"},
      {{"-Z"}, "неизвестная опция «-Z»"},
      // A name from outside never reaches the terminal raw.
      {{"--\x1b]0;x\a"}, "неизвестная опция «--\\x1b]0;x\\x07»"},
      {{"--bad\nline"}, "неизвестная опция «--bad\\nline»"},
      {{"-xo", "a"}, "неизвестная опция «-x»"},
      {{"--bogus", "--help"}, "неизвестная опция «--bogus»"},  // the first problem ends the run
      {{"prog.txt", "-o"}, "опции «-o» нужен аргумент"},
      {{"prog.txt", "--output"}, "опции «--output» нужен аргумент"},
      {{"--no-sound=yes"}, "опции «--no-sound» не нужен аргумент"},
      // Options that only a run with FILEs uses: without FILE the dialogue
      // would run and drop them.
      {{"-o", "x.diz"}, "опции «-o» нужен хотя бы один ФАЙЛ"},
      {{"--jumps"}, "опции «--jumps» нужен хотя бы один ФАЙЛ"},
      {{"--no-sound", "--jumps=ascii"}, "опции «--jumps» нужен хотя бы один ФАЙЛ"},
      {{"--xref", "--no-sound"}, "опции «--xref» нужен хотя бы один ФАЙЛ"},
      {{"--color=always"}, "опции «--color» нужен хотя бы один ФАЙЛ"},
      {{"--color"}, "опции «--color» нужен хотя бы один ФАЙЛ"},
      {{"--origin=500"}, "опции «--origin» нужен хотя бы один ФАЙЛ"},
      {{"--origin=500", "--jumps"}, "опции «--origin» нужен хотя бы один ФАЙЛ"},  // the first one named
      {{"-o", "x.diz", "prog.txt", "prog.txt"},
       "опция -o с именем файла годится только для одного ФАЙЛА (-o - - для нескольких)"},
      {{"--output=-", "--no-sound"}, "опции «--output» нужен хотя бы один ФАЙЛ"},
      // --origin says what it takes, below the value and above it.
      {{"--origin=-1", "prog.txt"}, "неверное значение опции --origin: «-1» (нужно десятичное число от 0 до 4611686018427387904)"},
      {{"--origin=4611686018427387905", "prog.txt"},
       "неверное значение опции --origin: «4611686018427387905» (нужно десятичное число от 0 до 4611686018427387904)"},
      {{"--origin=99999999999999999999999", "prog.txt"},
       "неверное значение опции --origin: «99999999999999999999999» (нужно десятичное число от 0 до 4611686018427387904)"},
      // An empty name is most often an unset variable of a script.
      {{"-o", "", "prog.txt"}, "опции «-o» нужно непустое имя файла"},
      {{"--output=", "prog.txt"}, "опции «--output» нужно непустое имя файла"},
  };
  for (const auto& [args, problem] : cases) {
    Scratch s;
    s.put("prog.txt", kProg);
    const RunResult r = run_with(s, args);
    const std::string label = "arguments:" + words(args);
    EXPECT_EQ(r.status, 2) << label;
    EXPECT_EQ(r.err, "irga5dis: " + problem + "; см. irga5dis --help\n") << label;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"}) << label;
  }
}

TEST(CommandLine, HelpAndVersionAnswerAndExit) {
  struct Case {
    std::vector<std::string> args;
    bool help;  // else the version
  };
  const std::vector<Case> cases = {
      {{"--help"}, true},
      {{"--version"}, false},
      {{"--help", "--version"}, true},  // the first one wins
      {{"--version", "--help"}, false},
      {{"--version", "--version"}, false},
      {{"--hel"}, true},  // a long option may be cut short while it stays unambiguous
      {{"--vers"}, false},
      {{"prog.txt", "--help"}, true},  // options may follow the files: nothing is listed
      {{"--help", "--bogus"}, true},
      {{"-o", "x.diz", "--version", "prog.txt"}, false},
      {{"-h"}, true},
      {{"-V"}, false},
      {{"-V", "-h"}, false},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.put("prog.txt", kProg);
    const RunResult r = run_with(s, c.args);
    const std::string label = "arguments:" + words(c.args);
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"}) << label;
    if (!c.help) {
      EXPECT_EQ(r.out, kVersion) << label;
      continue;
    }
    EXPECT_TRUE(r.out.starts_with(kHelpStart)) << label << "\n" << r.out;
    EXPECT_TRUE(r.out.ends_with(kHelpEnd)) << label << "\n" << r.out;
    for (const char* words : {"два вопроса", "ИМЯ.diz", "tmpfile", "--output", "--no-sound", "--help", "--version",
                              "SOURCE_DATE_EPOCH", "Код возврата", "Примеры", "xargs"})
      EXPECT_NE(r.out.find(words), std::string::npos) << label << ": no «" << words << "»";
    // The documentation line names a directory that holds the pages.
    const std::size_t at = r.out.find(kDocLine);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::size_t from = at + kDocLine.size();
    const fs::path dir = r.out.substr(from, r.out.find('\n', from) - from);
    EXPECT_TRUE(dir.is_absolute()) << dir;
    EXPECT_TRUE(holds_pages(dir)) << dir;
  }
}

// Standard output that cannot be written is an error, reported in the
// dialogue's words with the system's reason.
TEST(CommandLine, FailedOutputIsReported) {
  struct Case {
    const char* arg;
    const char* redirect;
    const char* reason;  // strerror under C.UTF-8
  };
  const Case cases[] = {
      {"--help", ">/dev/full", "No space left on device"},
      {"--version", ">/dev/full", "No space left on device"},
      {"--help", ">&-", "Bad file descriptor"},
      {"--version", ">&-", "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.put("prog.txt", kProg);
    const RunResult r = run_with(s, {c.arg}, "C.UTF-8", c.redirect);
    const std::string label = std::string(c.arg) + " " + c.redirect;
    EXPECT_EQ(r.status, 1) << label;
    EXPECT_EQ(r.err, std::string("irga5dis: не удалось записать стандартный вывод: ") + c.reason + "\n") << label;
    EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"}) << label;
  }
}

// In an 8-bit locale every text goes out in its encoding, and every
// character of it has a code there (no "?" in place of a missing one).
TEST(CommandLine, TextsFollowTheLocaleEncoding) {
  if (!have_koi8r_locale()) GTEST_SKIP() << "the ru_RU.KOI8-R locale cannot be made on this machine";
  std::string error;
  const std::unique_ptr<text::Codec> koi8r = text::Codec::open("KOI8-R", &error);
  ASSERT_TRUE(koi8r) << error;

  Scratch s;
  s.put("prog.txt", kProg);
  const RunResult refused = run_with(s, {"-Z"}, "ru_RU.KOI8-R");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, koi8r->encode("irga5dis: неизвестная опция \"-Z\"; см. irga5dis --help\n"));

  const RunResult version = run_with(s, {"--version"}, "ru_RU.KOI8-R");
  EXPECT_EQ(version.out, koi8r->encode(kVersion));

  const RunResult help = run_with(s, {"--help"}, "ru_RU.KOI8-R");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(koi8r->encode(kHelpStart)));
  EXPECT_TRUE(help.out.ends_with(koi8r->encode(kHelpEnd)));
  const std::string doc_line = koi8r->encode(kDocLine);
  const std::size_t at = help.out.find(doc_line);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(help.out.substr(0, at).find('?'), std::string::npos) << "a character KOI8-R lacks";

  const RunResult full = run_with(s, {"--help"}, "ru_RU.KOI8-R", ">/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(full.err.starts_with(koi8r->encode("irga5dis: не удалось записать стандартный вывод: "))) << full.err;
  EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"});
}

// Where the pages are looked for: beside the binary as installed under any
// prefix, then the configured directory, then the source tree.
TEST(DocPages, FoundBesideTheInstalledBinary) {
  Scratch s;
  const fs::path prefix = s.root() / "prefix";
  const fs::path docs = prefix / "share/doc/irga5dis";
  fs::create_directories(docs);
  fs::create_directories(prefix / "bin");
  const std::string exe = (prefix / "bin/irga5dis").string();
  for (const char* page : {"simulator.md", "formats.md", "disassembler.md"}) write_file(docs / page, "#\n");
  EXPECT_EQ(console::doc_pages_dir_for(exe), docs.string());

  // A page missing there: one of the other places, which hold all three.
  fs::remove(docs / "formats.md");
  for (const std::string& elsewhere : {console::doc_pages_dir_for(exe), console::doc_pages_dir_for("")}) {
    EXPECT_NE(elsewhere, docs.string());
    EXPECT_TRUE(holds_pages(elsewhere)) << elsewhere;
  }
}

// The instructions of the binary in its build tree: every address names
// one of the three pages, and the page exists; the platform sentence names
// the compiler that built it (the one building this test too).
TEST(DocPages, InstructionsOfTheBuiltBinaryPointAtPagesThatExist) {
  Scratch s;
  const RunResult r = s.run("д\n\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> pages;
  for (std::size_t at = r.out.find("file://"); at != std::string::npos; at = r.out.find("file://", at + 1)) {
    const std::string url = r.out.substr(at, r.out.find('\n', at) - at);
    // Percent-decoded, the address is the page's absolute path.
    std::string path;
    for (std::size_t i = std::string("file://").size(); i < url.size(); ++i) {
      if (url[i] == '%' && i + 2 < url.size()) {
        path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        path += url[i];
      }
    }
    EXPECT_TRUE(fs::is_regular_file(path)) << url;
    pages.push_back(fs::path(path).filename().string());
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"simulator.md", "formats.md", "disassembler.md"}));

#if defined(__clang__)
  const std::string compiler = " с clang++ " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__);
#else
  const std::string compiler = " с g++ " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__);
#endif
  const std::string start = "\n    Программа проверена в ";
  const std::size_t at = r.out.find(start);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
  EXPECT_NE(line.find(compiler + " и ICU "), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(". ") && !line.ends_with("  ")) << "[" << line << "]";
}

TEST(DocPages, AddressesArePlainAsciiWithoutSpaces) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/share/doc/irga5dis", "file:///usr/share/doc/irga5dis/"},
      {"/opt/x-1.2_a~b/docs/", "file:///opt/x-1.2_a~b/docs/"},
      {"/home/a b/Д/%#?", "file:///home/a%20b/%D0%94/%25%23%3F/"},
  };
  for (const auto& [dir, url] : cases) EXPECT_EQ(console::file_url(dir), url) << dir;
}

}  // namespace
}  // namespace irga5::testing
