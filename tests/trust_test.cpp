// What happens around a run: other runs in the same directory, a console
// that fails or is closed, standard descriptors closed at start, a source
// that is standard input, permission bits of replaced files, and kills at
// any moment. Whatever happens, a listing is made from its own run's digits,
// a failure is reported, and no partial or hidden file is left behind.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

// Two sources with different digits, and their listings' bodies.
const std::string kSourceA = "0600\n0400\n0501\n0512\n";
const std::string kDigitsA = "0600040005010512";
const std::string kLinesA = kProgLines;
const std::string kSourceB = "0511\n0511\n";
const std::string kDigitsB = "05110511";
const std::string kLinesB =
    "0      [. 0511      RTS\n"
    "1      [. 0511      RTS\n"
    "Контрольная сумма всех байт:  32\n";

bool have(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

void no_hidden_files(const Scratch& s) {
  for (const std::string& n : s.names()) EXPECT_FALSE(n.starts_with(".irga5dis-")) << "left behind: " << n;
}

mode_t mode_of(const Scratch& s, const std::string& name) {
  struct stat st {};
  EXPECT_EQ(lstat(s.path(name).c_str(), &st), 0) << name;
  return st.st_mode;
}

// Run A stalls for three seconds right after it has put its "tmpfile" in
// place; run B, on another source, runs from start to end meanwhile and puts
// its own "tmpfile" over A's. A's listing must still be made from A's digits.
TEST(Trust, RunStalledAfterItsTmpfileKeepsItsOwnDigits) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  Scratch s;
  s.put("a.txt", kSourceA);
  s.put("b.txt", kSourceB);
  // LeakSanitizer cannot run under ptrace: off for the traced run.
  const std::string stall =
      "ASAN_OPTIONS=detect_leaks=0 exec strace -f -qq -o /dev/null -e trace=rename -e inject=rename:delay_exit=3000000:when=1 \"$IRGA5_BIN\"";
  const Scratch::Started a = s.start("n\na.txt\n", "C.UTF-8", "", "/usr/bin:/bin", stall, "a");
  // A has renamed its tmpfile into place once "tmpfile" holds its digits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((!s.has("tmpfile") || s.get("tmpfile") != kDigitsA) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(s.get("tmpfile"), kDigitsA) << "run A never put its tmpfile in place";

  const RunResult b = s.run("n\nb.txt\n");
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(s.get("tmpfile"), kDigitsB);

  const RunResult ra = s.finish(a);
  EXPECT_EQ(ra.status, 0) << ra.err;
  EXPECT_EQ(s.get("a.diz"), header("a.txt") + kLinesA);
  EXPECT_EQ(s.get("b.diz"), header("b.txt") + kLinesB);
  EXPECT_EQ(s.get("tmpfile"), kDigitsB) << "the last to finish its tmpfile wins";
  no_hidden_files(s);
}

// Another program writes to "tmpfile" through its name while the run reads
// its digits back: the run notices, reports it and keeps the earlier listing.
TEST(Trust, TmpfileWrittenByAnotherProgramMeanwhileIsReported) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* what;
    std::string written;  // what the other program leaves in "tmpfile"
  };
  const Case cases[] = {{"cut to nothing", ""}, {"cut short", "0600"}, {"same length, other digits", "0511051105110511"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    s.put("a.txt", kSourceA);
    s.put("a.diz", "earlier listing\n");
    const std::string stall =
        "ASAN_OPTIONS=detect_leaks=0 exec strace -f -qq -o /dev/null -e trace=rename "
        "-e inject=rename:delay_exit=2000000:when=1 \"$IRGA5_BIN\"";
    const Scratch::Started a = s.start("n\na.txt\n", "C.UTF-8", "", "/usr/bin:/bin", stall, "a");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((!s.has("tmpfile") || s.get("tmpfile") != kDigitsA) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(s.get("tmpfile"), kDigitsA);
    // Later than the run's own last write by more than a clock tick of the
    // file system's timestamps.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Written in place, as a shell's ">" or an editor would.
    write_file(s.path("tmpfile"), c.written);
    const RunResult r = s.finish(a);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "irga5dis: во время работы другая программа изменила промежуточный файл «tmpfile»\n");
    EXPECT_EQ(s.get("a.diz"), "earlier listing\n");
    EXPECT_EQ(r.out.find("Операция завершена успешно."), std::string::npos);
    no_hidden_files(s);
  }
}

// The read position of the descriptor `pid` holds open on the file now
// under `path`; -1 when it holds none. Told by the inode: a file that got
// its name after it was opened shows no name in /proc.
long long read_position(pid_t pid, const std::filesystem::path& path) {
  struct stat want {};
  if (stat(path.c_str(), &want) != 0) return -1;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
    struct stat st {};
    if (stat(e.path().c_str(), &st) != 0 || st.st_dev != want.st_dev || st.st_ino != want.st_ino) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + e.path().filename().string());
    std::string key;
    long long pos = -1;
    if (info >> key >> pos && key == "pos:") return pos;
  }
  return -1;
}

// Stops `pid` once it has read part of `path`, and not all of it. Returns
// false when that moment never came.
bool stop_while_reading(pid_t pid, const std::filesystem::path& path, long long size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const long long pos = read_position(pid, path);
    if (pos > 0 && pos < size) {
      kill(pid, SIGSTOP);
      // Stopped for certain before the file is touched.
      for (;;) {
        std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat_line;
        std::getline(stat_file, stat_line);
        const std::size_t paren = stat_line.rfind(')');
        if (paren == std::string::npos || stat_line.size() < paren + 3) return false;
        if (stat_line[paren + 2] == 'T') break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const long long now = read_position(pid, path);
      return now > 0 && now < size;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// Writes other bytes over the start of `path`, in place and at the same
// size, then sets its modification time back to the nanosecond: only the
// change time tells.
void rewrite_in_place(const std::filesystem::path& path, const std::string& bytes) {
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  close(fd);
  const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A file changed while the run reads it is never a success, however the
// change hides its size and modification time; a source that lost its
// name meanwhile (saved anew under it) was read as it was.
TEST(Trust, FileChangedWhileReadIsNeverASuccess) {
  struct Case {
    const char* what;
    bool dialogue;
    const char* watched;  // the file the run is stopped in the middle of
    bool renamed;         // the source replaced by a new file under its name, not written
    int status;
    std::string err;
  };
  const std::string changed = "irga5dis: во время работы другая программа изменила ";
  const Case cases[] = {
      {"dialogue, tmpfile rewritten while read back", true, "tmpfile", false, 1,
       changed + "промежуточный файл «tmpfile»\n"},
      {"dialogue, source rewritten while read", true, "big.txt", false, 1, changed + "исходный файл «big.txt»\n"},
      {"command line, source rewritten while read", false, "big.txt", false, 1,
       changed + "исходный файл «big.txt»\n"},
      {"dialogue, source saved anew under its name", true, "big.txt", true, 0, ""},
      {"command line, source saved anew under its name", false, "big.txt", true, 0, ""},
  };
  // "1600" is claimed by no instruction group: the time goes to reading.
  std::string source;
  source.reserve(30'000'000);
  while (source.size() < 30'000'000) source += "1600\n";
  const long long digits = 30'000'000 / 5 * 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    s.put("big.txt", source);
    s.put("big.diz", "earlier listing\n");
    const std::string launcher = c.dialogue ? "exec \"$IRGA5_BIN\"" : "exec \"$IRGA5_BIN\" big.txt";
    const Scratch::Started run = s.start(c.dialogue ? "n\nbig.txt\n" : "", "C.UTF-8", "", "/usr/bin:/bin", launcher);
    const std::filesystem::path watched = s.path(c.watched);
    const bool stopped =
        stop_while_reading(run.pid, watched, c.watched == std::string("tmpfile") ? digits : source.size());
    if (stopped && c.renamed) {
      s.put("big.new", "0511\n" + source.substr(5));
      std::filesystem::rename(s.path("big.new"), s.path("big.txt"));
    } else if (stopped) {
      rewrite_in_place(watched, c.watched == std::string("tmpfile") ? "0511" : "0511\n");
    }
    kill(run.pid, SIGCONT);
    const RunResult r = s.finish(run);
    ASSERT_TRUE(stopped) << "the run was never caught reading " << c.watched;
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    no_hidden_files(s);
    if (c.status == 0) {
      EXPECT_EQ(s.get("big.diz"), header("big.txt") + "Контрольная сумма всех байт:  " +
                                      std::to_string(digits / 4 * 16) + "\n")
          << "the listing of the bytes read";
      continue;
    }
    EXPECT_EQ(s.get("big.diz"), "earlier listing\n");
    EXPECT_EQ(r.out.find("Операция завершена успешно."), std::string::npos);
    // The tmpfile read back stays; a source that fails leaves none.
    std::vector<std::string> left = {"big.diz", "big.txt"};
    if (c.watched == std::string("tmpfile")) left.push_back("tmpfile");
    EXPECT_EQ(s.names(), left);
  }
}

// Signals ignored by whoever started the program (nohup, trap '') stay
// ignored: the run is not ended by them.
TEST(Trust, IgnoredSignalsStayIgnored) {
  for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    Scratch s;
    // The source is a FIFO held open here, so the run waits in the middle
    // of reading it while the signal comes.
    ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0644), 0);
    const int writer = ::open(s.path("fifo").c_str(), O_RDWR | O_CLOEXEC);  // not inherited by the run
    ASSERT_GE(writer, 0);
    const std::string ignore = "trap '' " + std::to_string(sig) + ";";
    const Scratch::Started run = s.start("n\nfifo\n", "C.UTF-8", ignore, "/usr/bin:/bin", "exec \"$IRGA5_BIN\"", "sig");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(run.pid, sig);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(writer, kProg.data(), kProg.size()), static_cast<ssize_t>(kProg.size()));
    close(writer);
    const RunResult r = s.finish(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.get("fifo.diz"), header("fifo") + kProgLines);
  }
}

// Pairs of runs started together, free-running, on different sources; some
// write different listings, some the same listing name.
TEST(Trust, ConcurrentRunsEachListTheirOwnDigits) {
  Scratch s;
  // A larger source makes the two runs overlap.
  std::string big_a, big_b, lines_a, lines_b;
  for (int i = 0; i < 20000; ++i) {
    big_a += "0600\n";
    big_b += "0511\n";
  }
  s.put("a.txt", big_a);
  s.put("b.txt", big_b);
  s.put("a.old.txt", big_b);  // lists to a.diz, like a.txt
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool same_listing = round % 2 == 1;
    const std::string other = same_listing ? "a.old.txt" : "b.txt";
    const Scratch::Started a = s.start("n\na.txt\n", "C.UTF-8", "", "/usr/bin:/bin", "exec \"$IRGA5_BIN\"", "a");
    const Scratch::Started b = s.start("n\n" + other + "\n", "C.UTF-8", "", "/usr/bin:/bin", "exec \"$IRGA5_BIN\"", "b");
    const RunResult ra = s.finish(a);
    const RunResult rb = s.finish(b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    const std::string tmp = s.get("tmpfile");
    EXPECT_TRUE(tmp.size() == 80000 && (tmp.find_first_not_of("0600") == std::string::npos ||
                                        tmp.find_first_not_of("0511") == std::string::npos))
        << "tmpfile is one run's whole digit string";
    const std::string diz = s.get("a.diz");
    const std::string body = diz.substr(diz.find("\n\n") + 2);
    const bool from_a = body.find("ADD X,Y") != std::string::npos;
    const bool from_b = body.find("RTS") != std::string::npos;
    EXPECT_NE(from_a, from_b) << "a listing holds one run's lines only";
    if (!same_listing) {
      EXPECT_TRUE(from_a);
      EXPECT_TRUE(diz.starts_with(header("a.txt")));
      const std::string bdiz = s.get("b.diz");
      EXPECT_TRUE(bdiz.starts_with(header("b.txt")));
      EXPECT_EQ(bdiz.find("ADD X,Y"), std::string::npos);
      EXPECT_NE(bdiz.find("19999  [. 0511      RTS\nКонтрольная сумма всех байт:  320000\n"), std::string::npos);
    } else {
      // Whichever finished last: its header and its body together.
      EXPECT_TRUE(diz.starts_with(header(from_a ? "a.txt" : "a.old.txt")));
    }
    EXPECT_NE(diz.find(from_a ? "19999  Ю. 0600      ADD X,Y\nКонтрольная сумма всех байт:  120000\n"
                              : "19999  [. 0511      RTS\nКонтрольная сумма всех байт:  320000\n"),
              std::string::npos);
    no_hidden_files(s);
  }
}

// Standard output that fails: the files are written as usual, then one line
// on standard error and status 1. Standard descriptors closed at start are
// taken by /dev/null, so that no file of the run lands on them.
TEST(Trust, ConsoleFailuresAreReported) {
  const std::string kWriteFailed = "irga5dis: не удалось записать стандартный вывод: ";
  struct Case {
    const char* name;
    const char* redirect;  // applied to the program itself
    int status;
    std::string err;  // the program's own lines on standard error
    bool listing;     // the listing and tmpfile are written
  };
  const Case cases[] = {
      {"standard output full", ">/dev/full", 1, kWriteFailed + "No space left on device\n", true},
      {"standard output closed", ">&-", 1, kWriteFailed + "Bad file descriptor\n", true},
      {"standard output and error closed", ">&- 2>&-", 1, "", true},
      {"standard error closed", "2>&-", 0, "", true},
      {"standard input closed reads as its end", "<&-", 1, "irga5dis: ввод закончился раньше ответа\n", false},
      {"standard input a directory", "<.", 1, "irga5dis: не удалось прочитать стандартный ввод: Is a directory\n",
       false},
      {"all three closed", "<&- >&- 2>&-", 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("prog.txt", kProg);
    const std::string launcher = std::string("exec /bin/sh -c 'exec \"$IRGA5_BIN\" ") + c.redirect + "'";
    const RunResult r = s.run("n\nprog.txt\n", "C.UTF-8", "", "/usr/bin:/bin", launcher);
    EXPECT_EQ(r.status, c.status);
    // The stubs of the sound commands complain about standard output too;
    // only the program's own lines count here.
    std::string own;
    for (std::size_t at = 0; at < r.err.size();) {
      const std::size_t eol = r.err.find('\n', at);
      const std::string line = r.err.substr(at, eol - at + 1);
      if (line.starts_with("irga5dis: ")) own += line;
      at = eol == std::string::npos ? r.err.size() : eol + 1;
    }
    EXPECT_EQ(own, c.err);
    if (c.listing) {
      EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
      EXPECT_EQ(s.get("tmpfile"), "0600040005010512");
    } else {
      EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"});
    }
    no_hidden_files(s);
  }
}

// The answers come through a pipe and the source is that same pipe: the
// answers are taken up to their line ends and the rest is the source.
TEST(Trust, SourceIsStandardInputAfterTheAnswers) {
  Scratch s;
  std::filesystem::create_symlink("/dev/stdin", s.path("in.txt"));
  const std::string through_pipe = "exec /bin/sh -c 'cat | exec \"$IRGA5_BIN\"'";
  const RunResult r = s.run("n\nin.txt\n" + kProg, "C.UTF-8", "", "/usr/bin:/bin", through_pipe);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.get("in.diz"), header("in.txt") + kProgLines);
  EXPECT_EQ(s.get("tmpfile"), "0600040005010512");
}

TEST(Trust, EndlessInputEndsAtOnce) {
  Scratch s;
  const RunResult r = s.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec /bin/sh -c 'exec \"$IRGA5_BIN\" </dev/zero'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "irga5dis: ответ длиннее 65536 байт\n");
  EXPECT_TRUE(s.names().empty());
}

// Permission bits: a new file gets 0666 less the umask; a replaced one keeps
// its bits but never setuid, setgid or sticky, also when the name is a link.
TEST(Trust, PermissionsOfNewAndReplacedFiles) {
  struct Case {
    const char* name;
    mode_t earlier;  // 0: no earlier file
    const char* umask;
    mode_t expected;
  };
  const Case cases[] = {
      {"new files, umask 022", 0, "022", 0644},
      {"new files, umask 077", 0, "077", 0600},
      {"replaced 0640", 0640, "022", 0640},
      {"replaced 6755", 06755, "022", 0755},
      {"replaced 1777", 01777, "000", 0777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("prog.txt", kProg);
    if (c.earlier != 0) {
      for (const char* f : {"prog.diz", "tmpfile"}) {
        s.put(f, "earlier\n");
        ASSERT_EQ(chmod(s.path(f).c_str(), c.earlier), 0);
      }
    }
    const RunResult r = s.run("n\nprog.txt\n", "C.UTF-8", std::string("umask ") + c.umask + ";");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mode_of(s, "prog.diz") & 07777, c.expected);
    EXPECT_EQ(mode_of(s, "tmpfile") & 07777, c.expected);
  }
}

TEST(Trust, SymbolicLinksAreReplacedAndTheirTargetsLeftAlone) {
  Scratch s;
  s.put("prog.txt", kProg);
  s.put("target.diz", "the user's file\n");
  s.put("target.tmp", "the user's other file\n");
  ASSERT_EQ(chmod(s.path("target.diz").c_str(), 04755), 0);
  std::filesystem::create_symlink("target.diz", s.path("prog.diz"));
  std::filesystem::create_symlink("target.tmp", s.path("tmpfile"));
  const RunResult r = s.run("n\nprog.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(S_ISREG(mode_of(s, "prog.diz")));
  EXPECT_TRUE(S_ISREG(mode_of(s, "tmpfile")));
  EXPECT_EQ(mode_of(s, "prog.diz") & 07777, 0755) << "bits of the file linked to, less setuid";
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
  EXPECT_EQ(s.get("target.diz"), "the user's file\n");
  EXPECT_EQ(s.get("target.tmp"), "the user's other file\n");
}

// SIGKILL cannot be caught: whatever moment it comes, the files under their
// names are the earlier ones or complete new ones, and nothing else is left.
TEST(Trust, KillAtAnyMomentLeavesNoNewFile) {
  Scratch s;
  {
    // "1600" is claimed by no instruction group: no listing lines, so the
    // run's time goes to reading, normalising and decoding.
    std::string group = "1600\n";
    std::string source;
    source.reserve(100'000'000);
    while (source.size() < 100'000'000) source += group;
    s.put("big.txt", source);
  }
  const std::size_t digits = 100'000'000 / 5 * 4;
  for (const int ms : {0, 20, 100, 300, 700, 1500, 3000}) {
    SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
    s.put("tmpfile", "earlier tmpfile");
    s.put("big.diz", "earlier listing");
    const Scratch::Started run = s.start("n\nbig.txt\n", "C.UTF-8", "", "/usr/bin:/bin", "exec \"$IRGA5_BIN\"", "kill");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(run.pid, SIGKILL);
    s.finish(run);
    EXPECT_EQ(s.names(), (std::vector<std::string>{"big.diz", "big.txt", "tmpfile"}));
    const std::string tmp = s.get("tmpfile");
    EXPECT_TRUE(tmp == "earlier tmpfile" || tmp.size() == digits) << tmp.size() << " digits";
    const std::string diz = s.get("big.diz");
    EXPECT_TRUE(diz == "earlier listing" || diz == header("big.txt") + "Контрольная сумма всех байт:  320000000\n")
        << diz.size() << " bytes";
  }
}

}  // namespace
}  // namespace irga5::testing
