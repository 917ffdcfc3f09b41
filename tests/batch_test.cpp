// Listings made from the command line: files in, listings out, no
// dialogue, no tone, no tmpfile, and silence on success. Run through the
// built binary, as a script runs it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

const std::string kDemoSource = read_file(IRGA5_SOURCE_DIR "/examples/demo.txt");

// Runs irga5dis with `args` in the scratch directory; `shell` runs before it
// in the same shell (an environment variable), `redirect` after it.
RunResult batch(const Scratch& s, const std::vector<std::string>& args, const std::string& input = "",
                const std::string& shell = "", const std::string& redirect = "") {
  return s.run(input, "C.UTF-8", shell, "/usr/bin:/bin", "exec \"$IRGA5_BIN\"" + words(args) + " " + redirect);
}

// Runs a shell command line in the scratch directory, its own redirections
// inside it.
RunResult shell(const Scratch& s, const std::string& command) {
  return s.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec /bin/sh -c " + quote(command));
}

TEST(Batch, EveryFileGetsItsListingInSilence) {
  Scratch s;
  s.put("prog.txt", kProg);
  s.put("demo.txt", kDemoSource);
  fs::create_directories(s.path("sub"));
  s.put("sub/prog.old.txt", kProg);
  const RunResult r = batch(s, {"prog.txt", "demo.txt", "sub/prog.old.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");  // no banner, no tone (the stubs would print)
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
  EXPECT_EQ(s.get("sub/prog.diz"), header("sub/prog.old.txt") + kProgLines);
  EXPECT_EQ(s.names(), (std::vector<std::string>{"demo.diz", "demo.txt", "prog.diz", "prog.txt", "sub"}));

  // The same bytes as the dialogue writes for the source typed so.
  const std::string from_command_line = s.get("demo.diz");
  Scratch d;
  d.put("demo.txt", kDemoSource);
  ASSERT_EQ(d.run("n\ndemo.txt\n").status, 0);
  EXPECT_EQ(from_command_line, d.get("demo.diz"));
}

// A file that cannot be made into a listing is one line on standard error;
// the others are listed all the same, and the status tells.
TEST(Batch, AFailureIsOneLineAndTheRunGoesOn) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> names;  // in the directory afterwards
  };
  const Case cases[] = {
      {{"missing.txt", "prog.txt"},
       "irga5dis: не удалось прочитать исходный файл «missing.txt»: No such file or directory\n",
       {"dir", "prog.diz", "prog.txt"}},
      {{"dir", "prog.txt"}, "irga5dis: не удалось прочитать исходный файл «dir»: Is a directory\n",
       {"dir", "prog.diz", "prog.txt"}},
      {{"prog.txt", "nope/x.txt"},
       "irga5dis: не удалось прочитать исходный файл «nope/x.txt»: No such file or directory\n",
       {"dir", "prog.diz", "prog.txt"}},
      // A listing that would replace its own source.
      {{"-o", "prog.txt", "prog.txt"}, "irga5dis: файл листинга совпадает с исходным файлом «prog.txt»\n",
       {"dir", "prog.txt"}},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.put("prog.txt", kProg);
    fs::create_directories(s.path("dir"));
    const std::string label = "arguments:" + words(c.args);
    const RunResult r = batch(s, c.args);
    EXPECT_EQ(r.status, 1) << label;
    EXPECT_EQ(r.err, c.err) << label;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_EQ(s.names(), c.names) << label;
    EXPECT_EQ(s.get("prog.txt"), kProg) << label;
  }
  // A source named like its own listing.
  Scratch s;
  s.put("prog.diz", kProg);
  const RunResult r = batch(s, {"prog.diz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "irga5dis: файл листинга совпадает с исходным файлом «prog.diz»\n");
  EXPECT_EQ(s.get("prog.diz"), kProg);
}

// -o names the listing; "-" is standard input or standard output.
TEST(Batch, OutputAndStandardStreams) {
  struct Case {
    std::vector<std::string> args;
    std::string out;      // standard output
    std::string file;     // the listing file, when one is written
    std::string listing;  // its content
  };
  const std::string stdin_listing = header("-") + kProgLines;
  const Case cases[] = {
      {{"-o", "out.lst", "prog.txt"}, "", "out.lst", header("prog.txt") + kProgLines},
      {{"--output=out.lst", "prog.txt"}, "", "out.lst", header("prog.txt") + kProgLines},
      {{"-o", "-", "prog.txt"}, header("prog.txt") + kProgLines, "", ""},
      {{"-"}, stdin_listing, "", ""},
      {{"-o", "-", "-"}, stdin_listing, "", ""},
      {{"-o", "from-stdin.diz", "-"}, "", "from-stdin.diz", stdin_listing},
      {{"--", "-o"}, "", "-o.diz", header("-o") + kProgLines},  // after "--" a file, not an option
  };
  for (const Case& c : cases) {
    Scratch s;
    s.put("prog.txt", kProg);
    s.put("-o", kProg);
    const std::string label = "arguments:" + words(c.args);
    const RunResult r = batch(s, c.args, kProg);
    EXPECT_EQ(r.status, 0) << label << r.err;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_EQ(r.out, c.out) << label;
    if (!c.file.empty()) {
      EXPECT_EQ(s.get(c.file), c.listing) << label;
    }
    EXPECT_FALSE(s.has("prog.diz")) << label;
    EXPECT_FALSE(s.has("tmpfile")) << label;
  }
}

// A listing named after a FIFO or a stream the system names is written
// into it; nothing takes the name's place.
TEST(Batch, ListingIntoAFifoOrAStreamName) {
  Scratch s;
  s.put("prog.txt", kProg);
  const RunResult fifo = shell(s, "mkfifo out.fifo && { timeout 10 cat out.fifo >got & } && timeout 10 \"$IRGA5_BIN\" -o out.fifo prog.txt && wait");
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(s.get("got"), header("prog.txt") + kProgLines);
  struct stat st {};
  ASSERT_EQ(lstat(s.path("out.fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  const RunResult stream = shell(s, "exec \"$IRGA5_BIN\" -o /proc/self/fd/1 prog.txt >out.txt");
  EXPECT_EQ(stream.status, 0) << stream.err;
  EXPECT_EQ(s.get("out.txt"), header("prog.txt") + kProgLines);
  EXPECT_EQ(s.names(), (std::vector<std::string>{"got", "out.fifo", "out.txt", "prog.txt"}));
}

// Standard output that cannot be written is reported with the system's
// reason, and the status tells.
TEST(Batch, FailedStandardOutputIsReported) {
  const std::pair<std::string, std::string> cases[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},
  };
  for (const auto& [redirect, reason] : cases) {
    Scratch s;
    s.put("prog.txt", kProg);
    const RunResult r = shell(s, "exec \"$IRGA5_BIN\" -o - prog.txt " + redirect);
    EXPECT_EQ(r.status, 1) << redirect;
    EXPECT_EQ(r.err, "irga5dis: не удалось записать стандартный вывод: " + reason + "\n") << redirect;
  }
}

// The header's date: today, or the UTC day of SOURCE_DATE_EPOCH, in both
// modes; a value that is not a count of seconds is refused before anything.
TEST(Batch, SourceDateEpoch) {
  const std::pair<std::string, std::string> valid[] = {
      {"0", "01.01.1970"},          {"86399", "01.01.1970"},           {"86400", "02.01.1970"},
      {"1765670400", "14.12.2025"}, {"253402300799", "31.12.9999"},    {"0001", "01.01.1970"},
  };
  for (const auto& [value, date] : valid) {
    Scratch s;
    s.put("prog.txt", kProg);
    // TZ far from UTC: the day is UTC's all the same.
    const std::string env = "SOURCE_DATE_EPOCH=" + value + " TZ=Pacific/Kiritimati; export SOURCE_DATE_EPOCH TZ;";
    EXPECT_EQ(batch(s, {"prog.txt"}, "", env).status, 0) << value;
    const std::string want = "Дизассемблирование файла  prog.txt    " + date + "\n\n" + kProgLines;
    EXPECT_EQ(s.get("prog.diz"), want) << value;
    fs::remove(s.path("prog.diz"));
    EXPECT_EQ(s.run("n\nprog.txt\n", "C.UTF-8", env).status, 0) << value;
    EXPECT_EQ(s.get("prog.diz"), want) << "dialogue: " << value;
  }
  for (const std::string value : {"", "abc", "-1", "+5", " 5", "5 ", "1.5", "253402300800", "99999999999999999999"}) {
    Scratch s;
    s.put("prog.txt", kProg);
    const std::string env = "SOURCE_DATE_EPOCH=" + quote(value) + "; export SOURCE_DATE_EPOCH;";
    const std::string quoted = value.empty() ? "" : " «" + value + "»";
    const std::string err = "irga5dis: неверное значение SOURCE_DATE_EPOCH" + quoted +
                            ": нужно число секунд от 01.01.1970 по UTC, не позже 9999 года\n";
    for (const bool dialogue : {false, true}) {
      const RunResult r = dialogue ? s.run("n\nprog.txt\n", "C.UTF-8", env) : batch(s, {"prog.txt"}, "", env);
      EXPECT_EQ(r.status, 1) << value;
      EXPECT_EQ(r.err, err) << value;
      EXPECT_EQ(r.out, "") << value;
      EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"}) << value;
    }
  }
}

// --no-sound: the dialogue, byte for byte, without a tone command.
TEST(Batch, NoSoundIsTheDialogueWithoutTones) {
  for (const std::string& answers : {std::string("n\nprog.txt\n"), std::string("n\nmissing.txt\n")}) {
    Scratch s, t;
    s.put("prog.txt", kProg);
    t.put("prog.txt", kProg);
    const RunResult with = s.run(answers);
    const RunResult without = batch(t, {"--no-sound"}, answers);
    EXPECT_EQ(t.names(), s.names());
    EXPECT_EQ(without.status, with.status);
    std::string expected = with.out;
    for (std::size_t at; (at = expected.find("<<")) != std::string::npos;)
      expected.erase(at, expected.find(">>\n", at) + 3 - at);
    EXPECT_NE(expected, with.out) << "the dialogue sounded no tone";
    EXPECT_EQ(without.out, expected);
  }
}

// Several runs at once in one directory, as xargs -P starts them: every
// file gets its own correct listing.
TEST(Batch, ParallelRunsInOneDirectory) {
  Scratch s;
  const int files = 16;  // the calls JSM 0000 to JSM 0015
  std::vector<std::string> groups;
  for (int i = 0; i < files; ++i) {
    groups.push_back(std::string(i < 10 ? "000" : "00") + std::to_string(i));
    s.put("p" + std::to_string(i) + ".txt", kProg + groups.back() + "\n");
  }
  const RunResult r = shell(s, "ls p*.txt | xargs -P 4 -n 1 \"$IRGA5_BIN\"");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (int i = 0; i < files; ++i) {
    // The program of prog.txt, then a subroutine call whose group adds i.
    const std::string expected = header("p" + std::to_string(i) + ".txt") +
                                 "0      Ю. 0600      ADD X,Y\n"
                                 "1      @Q 0400 0501 ADD X,C\n"
                                 "3      .. 0512      END\n"
                                 "4      .. " + groups[i] + "      JSM " + groups[i] + "\n"
                                 "Контрольная сумма всех байт:  " + std::to_string(33 + i) + "\n";
    EXPECT_EQ(s.get("p" + std::to_string(i) + ".diz"), expected) << i;
  }
  EXPECT_FALSE(s.has("tmpfile"));
}

}  // namespace
}  // namespace irga5::testing
