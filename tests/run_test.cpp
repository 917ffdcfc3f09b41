// End-to-end runs of the built program: the dialogue, the files it writes
// and leaves alone, and its exit status.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "run_harness.h"

namespace irga5::testing {
namespace {

const std::string kSuccessTone = "<<play --no-show-progress --null --channels 1 synth 0.05 sine 1600.000000>>\n";
const std::string kSuccessSignal = kSuccessTone + "<<sleep 0.1>>\n" + kSuccessTone;
const std::string kFailureTone = "<<play --no-show-progress --null --channels 1 synth 0.05 sine 400.000000>>\n";

const std::string kGreeting =
    "\n                   Дизассемблер Ирга-5 версия 3.2.2\n\nПоказать инструкции? Д/н, Y/n :";
const std::string kFilePrompt = "Введите имя текстового файла для дизассемблирования: ";
const std::string kNotFound = "Файл с таким именем в текущем каталоге не найден. Начните с начала.\n\n";
const std::string kSameFile = "Файл листинга совпадает с исходным файлом. Переименуйте исходный файл.\n\n";


std::string dir_block(const std::string& listing_line) {
  return "\nСписок файлов текущего каталога: \n" + listing_line + "\n\n";
}


TEST(Run, TypicalRunByteForByte) {
  Scratch s;
  s.put("prog.txt", kProg);
  const RunResult r = s.run("н\nprog.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kGreeting + dir_block("['prog.txt']") + kFilePrompt +
                       "Дизассемблируем файл  prog.txt   Размер: 0 Кбайт\n\n" + kSuccessSignal +
                       "Операция завершена успешно.\n"
                       "Листинг находится в текущем каталоге в файле  prog.diz\n\n");
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
  EXPECT_EQ(s.get("tmpfile"), "0600040005010512");
  EXPECT_EQ(s.names(), (std::vector<std::string>{"prog.diz", "prog.txt", "tmpfile"}));
}

TEST(Run, InstructionsOnlyForTheFourYesAnswers) {
  struct Case {
    const char* answer;
    bool shown;
  };
  const Case cases[] = {{"Y", true},    {"y", true},    {"Д", true},  {"д", true},  {"n", false},
                        {"N", false},   {"н", false},   {"", false},  {"yes", false}, {"Да", false},
                        {"y ", false},  {" y", false},  {"Y\r", true}};
  for (const Case& c : cases) {
    Scratch s;
    const RunResult r = s.run(std::string(c.answer) + "\nnothing\n");
    const bool shown = r.out.find("Программа дизассемблирует коды программ Ирга-5") != std::string::npos;
    EXPECT_EQ(shown, c.shown) << "answer «" << c.answer << "»";
    if (c.shown) {
      // The instructions end in an empty line, and the directory block starts with one.
      EXPECT_NE(r.out.find(". \n\n\nСписок файлов текущего каталога: \n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("    Подробнее об имитаторе можно почитать здесь: file://"), std::string::npos);
    }
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Run, MissingNameSoundsTheFailureToneAndWritesNothing) {
  for (const char* name : {"nothing.txt", "", " prog.txt", "prog.txt ", "dangling"}) {
    Scratch s;
    s.put("prog.txt", kProg);
    std::filesystem::create_symlink("no-such-target", s.path("dangling"));
    const RunResult r = s.run(std::string("n\n") + name + "\n");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_TRUE(r.out.ends_with(kFilePrompt + kNotFound + kFailureTone)) << r.out;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"dangling", "prog.txt"})) << name;
  }
}

// The listing lies beside its source under the source's file name up to
// its first ".", in the dialogue and on the command line alike.
TEST(Run, ListingNames) {
  struct Case {
    const char* typed;
    const char* source;   // where the file lies, from the working directory
    const char* listing;  // the listing's name, which is where it appears
  };
  const Case cases[] = {
      {"prog.txt", "prog.txt", "prog.diz"},
      {"prog", "prog", "prog.diz"},
      {"prog.old.txt", "prog.old.txt", "prog.diz"},
      {"dir/prog.txt", "dir/prog.txt", "dir/prog.diz"},
      {"./prog.txt", "prog.txt", "./prog.diz"},
      {"../prog.txt", "../prog.txt", "../prog.diz"},
      {"dir.v2/prog.txt", "dir.v2/prog.txt", "dir.v2/prog.diz"},
      {".prog", ".prog", ".diz"},
      {"dir/.prog", "dir/.prog", "dir/.diz"},
      {"tmpfile", "tmpfile", "tmpfile.diz"},
      {" prog.txt", " prog.txt", " prog.diz"},
  };
  for (const bool dialogue : {true, false}) {
    for (const Case& c : cases) {
      const std::string label = std::string(dialogue ? "dialogue: " : "command line: ") + c.typed;
      Scratch s;
      fs::create_directories(s.path("dir"));
      fs::create_directories(s.path("dir.v2"));
      s.put(c.source, kProg);
      const RunResult r = dialogue ? s.run(std::string("n\n") + c.typed + "\n")
                                   : s.run("", "C.UTF-8", "", "/usr/bin:/bin",
                                           std::string("exec \"$IRGA5_BIN\" '") + c.typed + "'");
      EXPECT_EQ(r.status, 0) << label << r.err;
      EXPECT_EQ(s.get(c.listing), header(c.typed) + kProgLines) << label;
      if (dialogue) {
        EXPECT_NE(r.out.find(std::string("Дизассемблируем файл  ") + c.typed + "   Размер: 0 Кбайт\n\n"),
                  std::string::npos) << label;
        EXPECT_TRUE(r.out.ends_with(std::string("в файле  ") + c.listing + "\n\n")) << label << r.out;
        // A source that is "tmpfile" itself keeps its text.
        EXPECT_EQ(s.get("tmpfile"), std::string(c.source) == "tmpfile" ? kProg : "0600040005010512") << label;
      } else {
        EXPECT_EQ(r.out, "") << label;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(s.has("tmpfile"), std::string(c.source) == "tmpfile") << label;
      }
    }
  }
}

TEST(Run, SizeLineRoundsDownToWholeKilobytes) {
  struct Case {
    std::size_t bytes;
    const char* size;
  };
  for (const Case& c : {Case{1023, "0"}, Case{1024, "1"}, Case{3000, "2"}}) {
    Scratch s;
    s.put("prog.txt", std::string(c.bytes, '\n'));
    const RunResult r = s.run("n\nprog.txt\n");
    EXPECT_NE(r.out.find(std::string("Размер: ") + c.size + " Кбайт\n"), std::string::npos) << c.bytes;
  }
}

TEST(Run, EmptySource) {
  Scratch s;
  s.put("empty.txt", "");
  const RunResult r = s.run("n\nempty.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.get("empty.diz"), header("empty.txt") + "Контрольная сумма всех байт:  0\n");
  EXPECT_EQ(s.get("tmpfile"), "");
}

// Answers that never come, or that cannot be an answer: the prompt's line is
// ended, one line on standard error, status 1, no sound, nothing written.
TEST(Run, NoUsableAnswer) {
  const std::string kEnded = "irga5dis: ввод закончился раньше ответа\n";
  const std::string kTooLong = "irga5dis: ответ длиннее 65536 байт\n";
  struct Case {
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"", kEnded},
      {"n\n", kEnded},
      {std::string(65537, 'y') + "\n", kTooLong},
      {"n\n" + std::string(65537, 'a') + "\nprog.txt\n", kTooLong},
      {"n\n" + std::string(65537, 'a'), kTooLong},  // cut off by the end of input
      {"n\n" + std::string(10'000'000, 'a'), kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input of " + std::to_string(c.input.size()) + " bytes");
    Scratch s;
    s.put("prog.txt", kProg);
    const RunResult r = s.run(c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(r.out.ends_with(":\n") || r.out.ends_with(": \n")) << r.out.substr(r.out.size() - 80);
    EXPECT_EQ(r.out.find("<<"), std::string::npos) << "no sound";
    EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"});
  }
}

// The longest answer taken is 65536 bytes, its "\r\n" not counted.
TEST(Run, AnswersUpToTheLimitAreTaken) {
  for (const std::string end : {"\n", "\r\n"}) {
    Scratch s;
    // Taken whole: the name is too long for the file system, and the error
    // line shows all of it (a name that cannot be reached is not "not found").
    const std::string name(65536, 'a');
    const RunResult r = s.run("n\n" + name + end);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find(kNotFound), std::string::npos);
    EXPECT_NE(r.err.find("«" + name + "»: " + std::strerror(ENAMETOOLONG) + "\n"), std::string::npos);
  }
}

TEST(Run, LastAnswerWithoutLineEndIsStillAnAnswer) {
  Scratch s;
  s.put("prog.txt", kProg);
  const RunResult r = s.run("n\r\nprog.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
}

TEST(Run, ListingThatWouldOverwriteItsSourceIsRefused) {
  struct Case {
    const char* typed;
    void (*setup)(const Scratch&);
  };
  const Case cases[] = {
      {"prog.diz", [](const Scratch& s) { s.put("prog.diz", kProg); }},
      {".diz", [](const Scratch& s) { s.put(".diz", kProg); }},
      {"prog.txt",
       [](const Scratch& s) {
         s.put("prog.txt", kProg);
         std::filesystem::create_hard_link(s.path("prog.txt"), s.path("prog.diz"));
       }},
  };
  for (const Case& c : cases) {
    Scratch s;
    c.setup(s);
    const std::vector<std::string> before = s.names();
    const RunResult r = s.run(std::string("n\n") + c.typed + "\n");
    EXPECT_EQ(r.status, 1) << c.typed;
    EXPECT_TRUE(r.out.ends_with(kFilePrompt + kSameFile + kFailureTone)) << r.out;
    EXPECT_EQ(s.names(), before);
    EXPECT_EQ(s.get(c.typed), kProg);
  }
}

// A listing name that is a symbolic link to the source: the new listing
// replaces the link, never what it points to, so nothing is lost and
// nothing is refused.
TEST(Run, ListingNameThatLinksToTheSourceReplacesTheLink) {
  Scratch s;
  s.put("prog.txt", kProg);
  std::filesystem::create_symlink("prog.txt", s.path("prog.diz"));
  const RunResult r = s.run("n\nprog.txt\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(std::filesystem::is_symlink(s.path("prog.diz")));
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
  EXPECT_EQ(s.get("prog.txt"), kProg);
}

// A source that is the file "tmpfile" of the current directory, by any
// name, is listed and left exactly as it was; any other source, a link
// named "tmpfile" included, leaves "tmpfile" with its digit string.
TEST(Run, SourceThatIsTmpfileIsKept) {
  const std::string text = "; my program\n0600\n0400\n0501\n0512\n";
  struct Case {
    const char* label;
    const char* setup;  // shell commands in the directory, which holds `text` as "tmpfile"
    const char* typed;
    const char* listing;
    bool kept;  // "tmpfile" keeps `text`; else it holds the digits
  };
  const Case cases[] = {
      {"the name itself", "", "tmpfile", "tmpfile.diz", true},
      {"./tmpfile", "", "./tmpfile", "./tmpfile.diz", true},
      {"a symbolic link to it", "ln -s tmpfile tf.txt", "tf.txt", "tf.diz", true},
      {"a link to a link to it", "ln -s tmpfile l1 && ln -s l1 l2.txt", "l2.txt", "l2.diz", true},
      {"a hard link of it", "ln tmpfile hard.txt", "hard.txt", "hard.diz", true},
      {"through the directory's own path", "", "../work/tmpfile", "../work/tmpfile.diz", true},
      {"another file", "cp tmpfile other.txt", "other.txt", "other.diz", false},
      // "tmpfile" a link to the source: the link is replaced, the source kept.
      {"tmpfile a link to the source", "mv tmpfile src.txt && ln -s src.txt tmpfile", "src.txt", "src.diz", false},
      {"tmpfile in another directory", "mkdir d && mv tmpfile d/tmpfile", "d/tmpfile", "d/tmpfile.diz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch s;
    s.put("tmpfile", text);
    ASSERT_EQ(s.run("", "C.UTF-8", "", "/usr/bin:/bin", std::string("exec /bin/sh -c ") + quote(c.setup + std::string("\ntrue"))).status, 0);
    const RunResult r = s.run(std::string("n\n") + c.typed + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(s.dir() / c.listing), header(c.typed) + kProgLines);
    if (c.kept) {
      EXPECT_EQ(s.get("tmpfile"), text);
    } else {
      EXPECT_EQ(s.get("tmpfile"), "0600040005010512");
      EXPECT_FALSE(fs::is_symlink(s.path("tmpfile")));
    }
    // Whatever the source was reached through still reads the same.
    EXPECT_EQ(read_file(s.dir() / c.typed), text);
  }
}

TEST(Run, SecondRunReplacesTmpfileAndListing) {
  Scratch s;
  s.put("prog.txt", kProg);
  s.put("prog.diz", "old listing\n");
  s.put("tmpfile", "999999999999999999999999");
  ASSERT_EQ(s.run("n\nprog.txt\n").status, 0);
  EXPECT_EQ(s.get("tmpfile"), "0600040005010512");
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
}

TEST(Run, WorksTheSameWithoutAPlayer) {
  Scratch s;
  s.put("prog.txt", kProg);
  s.stub("play", "");
  s.stub("sleep", "");
  const RunResult r = s.run("n\nprog.txt\n", "C.UTF-8", "", "/nonexistent");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("<<"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("Операция завершена успешно.\n"
                              "Листинг находится в текущем каталоге в файле  prog.diz\n\n"));
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
}

// SoX's real `play`, which on a machine without a sound device fails; the
// run must not notice.
TEST(Run, RealPlayerChangesNothing) {
  if (std::system("command -v play >/dev/null 2>&1") != 0) GTEST_SKIP() << "SoX's play is not installed";
  Scratch s;
  s.put("prog.txt", kProg);
  s.stub("play", "");
  const RunResult r = s.run("n\nprog.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kGreeting + dir_block("['prog.txt']") + kFilePrompt +
                       "Дизассемблируем файл  prog.txt   Размер: 0 Кбайт\n\n<<sleep 0.1>>\n"
                       "Операция завершена успешно.\n"
                       "Листинг находится в текущем каталоге в файле  prog.diz\n\n");
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
}

std::string koi8r(const std::string& utf8) {
  // The few Cyrillic letters these tests need, by their KOI8-R codes.
  static const std::pair<const char*, char> table[] = {
      {"Д", '\xe4'}, {"Ю", '\xe0'}, {"и", '\xc9'}, {"з", '\xda'}, {"а", '\xc1'}, {"с", '\xd3'},
      {"е", '\xc5'}, {"м", '\xcd'}, {"б", '\xc2'}, {"л", '\xcc'}, {"р", '\xd2'}};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    bool found = false;
    for (const auto& [u, k] : table) {
      if (utf8.compare(i, std::strlen(u), u) == 0) {
        out += k;
        i += std::strlen(u);
        found = true;
        break;
      }
    }
    if (!found) out += utf8[i++];
  }
  return out;
}

TEST(Run, Koi8rLocaleConvertsConsoleSourceAndListing) {
  if (!have_koi8r_locale()) GTEST_SKIP() << "the ru_RU.KOI8-R locale cannot be made on this machine";
  Scratch s;
  // A KOI8-R comment line, then code; 1012 0503 has the minus sign U+2212,
  // which KOI8-R lacks and the listing shows as "?".
  s.put("prog.txt", koi8r("Дизассемблер\n") + "0600\n10120503\n0512\n");
  const RunResult r = s.run(koi8r("Д") + "\nprog.txt\n", "ru_RU.KOI8-R");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(koi8r("Дизассемблер ")), std::string::npos);
  EXPECT_NE(r.out.find("file://"), std::string::npos) << "the answer Д in KOI8-R shows the instructions";
  const std::string listing = s.get("prog.diz");
  EXPECT_NE(listing.find(koi8r("0      Ю. 0600      ")), std::string::npos) << listing;
  EXPECT_NE(listing.find("MOV R05, ?(R03)"), std::string::npos) << listing;
  EXPECT_EQ(s.get("tmpfile"), "0600101205030512");
}

// KOI8-R has no guillemets: the name in an error line stands in plain
// quotes there, and in guillemets where the encoding has them.
TEST(Run, ErrorLinesQuoteTheNameInAnyLocale) {
  if (!have_koi8r_locale()) GTEST_SKIP() << "the ru_RU.KOI8-R locale cannot be made on this machine";
  for (const auto& [locale, quoted] : {std::pair{"ru_RU.KOI8-R", " \"d.txt\": "},
                                       std::pair{"C.UTF-8", " «d.txt»: "}}) {
    Scratch s;
    std::filesystem::create_directories(s.path("d.txt"));
    const RunResult r = s.run("n\nd.txt\n", locale);
    EXPECT_EQ(r.status, 1) << locale;
    EXPECT_NE(r.err.find(quoted), std::string::npos) << locale << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '?'), 0) << locale << ": " << r.err;
  }
}

TEST(Run, PosixLocaleWritesUtf8) {
  Scratch s;
  s.put("prog.txt", kProg);
  const RunResult r = s.run("n\nprog.txt\n", "C");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with(kGreeting));
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
}

}  // namespace
}  // namespace irga5::testing
