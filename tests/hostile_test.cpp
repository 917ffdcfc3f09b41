// Hostile inputs and situations, each with its outcome: a listing or a
// refusal, the exit status, and the files left behind. In every case the
// program ends by itself without a crash, leaves no temporary file, and the
// earlier "tmpfile" and listing are either untouched or complete new ones.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "run_harness.h"

namespace irga5::testing {
namespace {

// Runs the program on awkward sources and surroundings, one table row at a time, and checks its
// status, its messages and the files it leaves. For each row the loop makes a new scratch
// directory, lets the row set it up, plants earlier output files, notes their state, runs the
// program, applies the checks of the expected outcome and then the row's own. The state must be
// noted after the planting and before the run, or the comparisons mean nothing. The read-only
// directory has a test of its own, since the program must be started differently there.
const std::string kEarlierListing = "earlier listing\n";
// Holds letters, so an untouched file can be told from a rewritten one: this text fails the
// digits-only check.
const std::string kEarlierTmpfile = "earlier tmpfile";


// The seed is fixed, so a failure repeats with the same bytes.
std::string pseudo_random_bytes(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte because the low bits of such a generator repeat after short periods. The
    // first step leaves 3554416254 modulo 2^32, which gives the byte 211 (0xD3).
    c = static_cast<char>(x >> 24);
  }
  return s;
}

enum class Outcome {
  listing,    // completed run: status 0, the listing written
  not_found,  // the missing-name path: status 0, nothing written
  refused,    // status 1, nothing written, earlier files untouched
};

// The last two members have defaults, so a row may stop after its outcome, as the dangling link
// does.
struct Case {
  const char* name;
  // Runs before the earlier files are planted, so a row can put its own tmpfile or prog.diz in
  // place first.
  std::function<void(const Scratch&)> setup;
  std::string typed;
  Outcome outcome;
  std::function<void(const Scratch&, const RunResult&)> check = nullptr;
  std::string shell_prefix = "";
};

// Compares the whole file, so a stray line before or after the expected ones fails too.
void listing_is(const Scratch& s, const std::string& file, const std::string& typed, const std::string& lines) {
  EXPECT_EQ(s.get(file), header(typed) + lines);
}

// The check of a refusal: its one error line starts so.
std::function<void(const Scratch&, const RunResult&)> error_starts(std::string start) {
  // Captures the text by value: the lambda is called long after the parameter is gone.
  return [start](const Scratch&, const RunResult& r) { EXPECT_TRUE(r.err.starts_with(start)) << r.err; };
}

// Large sources are built inside the setup functions, so they take up memory only when their row
// runs.
std::vector<Case> cases() {
  return {
      {"binary file",
       [](const Scratch& s) { s.put("bin.dat", pseudo_random_bytes(1 << 16)); }, "bin.dat", Outcome::listing,
       [](const Scratch& s, const RunResult&) {
         const std::string l = s.get("bin.diz");
         EXPECT_NE(l.find("Контрольная сумма всех байт:  "), std::string::npos);
       }},
      {"NUL bytes make their line a non-code line",
       [](const Scratch& s) {
         // The literal is split after \0 because "\000" would be read as one octal escape, a
         // single NUL, and the two zeros would be lost.
         static const char kSource[] = "0600\n04\0" "00\n\0\n0400\n0501\n0512\n";
         // The explicit length keeps the text beyond the first NUL; the subtraction drops only the
         // terminator the compiler adds.
         s.put("nul.txt", std::string(kSource, sizeof kSource - 1));
       },
       "nul.txt", Outcome::listing,
       [](const Scratch& s, const RunResult&) { listing_is(s, "nul.diz", "nul.txt", kProgLines); }},
      {"10 MB line of digits",
       [](const Scratch& s) {
         std::string line;
         line.reserve(10'000'000);
         for (int i = 0; i < 2'500'000; ++i) line += "0511";
         s.put("big.txt", line + "\n");
       },
       "big.txt", Outcome::listing,
       [](const Scratch& s, const RunResult& r) {
         // 10,000,000 digits / 1024 = 9765.6, shown without the fraction.
         EXPECT_NE(r.out.find("Размер: 9765 Кбайт"), std::string::npos);
         const std::string l = s.get("big.diz");
         EXPECT_EQ(std::count(l.begin(), l.end(), '\n'), 2'500'000 + 3);
         // The codes are numbered from 0, so the last of 2,500,000 stands at 2499999. Each adds 05
         // + 11 = 16 to the sum: 16 * 2,500,000 = 40,000,000.
         EXPECT_NE(l.find("2499999  [. 0511      RTS\nКонтрольная сумма всех байт:  40000000\n"), std::string::npos);
       }},
      {"a long line of digits spoilt at its end",
       [](const Scratch& s) { s.put("spoilt.txt", "0600\n" + std::string(300'000, '1') + "x\n0400\n0501\n0512\n"); },
       "spoilt.txt", Outcome::listing,
       [](const Scratch& s, const RunResult&) {
         listing_is(s, "spoilt.diz", "spoilt.txt", kProgLines);
         // Exactly the four good codes: none of the 300,000 digits ahead of the "x" may remain.
         EXPECT_EQ(s.get("tmpfile"), "0600040005010512");
       }},
      {"a line of a million spaces",
       [](const Scratch& s) { s.put("spaces.txt", std::string(1'000'000, ' ') + "\n" + kProg); }, "spaces.txt",
       Outcome::listing,
       [](const Scratch& s, const RunResult&) { listing_is(s, "spaces.diz", "spaces.txt", kProgLines); }},
      {"CR-only line ends", [](const Scratch& s) { s.put("cr.txt", "0600\r0400\r0501\r0512"); }, "cr.txt",
       Outcome::listing, [](const Scratch& s, const RunResult&) { listing_is(s, "cr.diz", "cr.txt", kProgLines); }},
      {"bytes not valid in the encoding",
       [](const Scratch& s) { s.put("bad.txt", "\xff\xfe\n0600\n0400\n05\xc0" "01\n0501\n0512\n"); }, "bad.txt",
       Outcome::listing,
       [](const Scratch& s, const RunResult&) { listing_is(s, "bad.diz", "bad.txt", kProgLines); }},
      {"byte-order mark", [](const Scratch& s) { s.put("bom.txt", "\xef\xbb\xbf" + kProg); }, "bom.txt",
       Outcome::listing,
       [](const Scratch& s, const RunResult&) { listing_is(s, "bom.diz", "bom.txt", kProgLines); }},
      {"source is a directory", [](const Scratch& s) { std::filesystem::create_directories(s.path("d.txt")); },
       "d.txt", Outcome::refused, error_starts("irga5dis: не удалось прочитать исходный файл «d.txt»: ")},
      // Read as cat reads it: the run waits for the writer and lists all it wrote.
      {"source is a FIFO whose writer comes late", [](const Scratch& s) { mkfifo(s.path("fifo").c_str(), 0644); },
       "fifo", Outcome::listing,
       [](const Scratch& s, const RunResult&) { listing_is(s, "fifo.diz", "fifo", kProgLines); },
       "(/bin/sleep 0.5; timeout 5 sh -c \"printf '0600\\n0400\\n0501\\n0512\\n' >fifo\") 2>/dev/null &"},
      {"dangling link",
       [](const Scratch& s) { std::filesystem::create_symlink("nowhere.txt", s.path("link.txt")); }, "link.txt",
       Outcome::not_found},
      // Listed, and left as it was: its title line too.
      {"source named tmpfile", [](const Scratch& s) { s.put("tmpfile", "title\n" + kProg); }, "tmpfile",
       Outcome::listing,
       [](const Scratch& s, const RunResult&) {
         EXPECT_EQ(s.get("tmpfile"), "title\n" + kProg);
         listing_is(s, "tmpfile.diz", "tmpfile", kProgLines);
       }},
      // ulimit -f counts blocks of 512 or 1024 bytes: 4 blocks hold the
      // 1200-digit tmpfile below but neither 20000 digits nor 300 listing lines.
      {"full disk at tmpfile",
       [](const Scratch& s) {
         // The source is written by the test process, outside the limit, which applies only to the
         // shell that starts the program.
         std::string src;
         for (int i = 0; i < 5000; ++i) src += "0000\n";
         s.put("prog.txt", src);
       },
       "prog.txt", Outcome::refused, error_starts("irga5dis: не удалось записать промежуточный файл «tmpfile»: "),
       "ulimit -f 4;"},
      {"full disk at the listing",
       [](const Scratch& s) {
         std::string src;
         for (int i = 0; i < 300; ++i) src += "0600\n";
         s.put("prog.txt", src);
       },
       "prog.txt", Outcome::refused, error_starts("irga5dis: не удалось записать файл листинга «prog.diz»: "),
       "ulimit -f 4;"},
      {"directory under the listing's name",
       [](const Scratch& s) {
         s.put("prog.txt", kProg);
         std::filesystem::create_directories(s.path("prog.diz"));
       },
       "prog.txt", Outcome::refused, error_starts("irga5dis: не удалось записать файл листинга «prog.diz»: ")},
      // Longer than any path: the name cannot be reached, which is not "not found".
      {"a name of 5,000 characters", [](const Scratch&) {}, std::string(5000, 'a'), Outcome::refused,
       error_starts("irga5dis: не удалось прочитать исходный файл «" + std::string(5000, 'a') + "»: ")},
      {"a name with a newline shows escaped and cannot be typed",
       [](const Scratch& s) { s.put("a\nb.txt", kProg); }, "a", Outcome::not_found,
       [](const Scratch&, const RunResult& r) { EXPECT_NE(r.out.find("'a\\nb.txt'"), std::string::npos); }},
  };
}

TEST(Hostile, InputsAndSituations) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Scratch s;
    c.setup(s);
    // A row's own tmpfile is written back with the same content; otherwise the earlier text goes
    // in.
    s.put("tmpfile", s.has("tmpfile") ? s.get("tmpfile") : kEarlierTmpfile);
    if (!s.has("prog.diz")) s.put("prog.diz", kEarlierListing);
    const std::string tmpfile_before = s.get("tmpfile");
    const std::vector<std::string> names_before = s.names();
    const RunResult r = s.run("n\n" + c.typed + "\n", "C.UTF-8", c.shell_prefix);
    // A shell reports death by signal n as 128 + n, for example 139 for signal 11.
    EXPECT_LT(r.status, 128) << "ended by a signal";
    // For a completed run this is the only check for leftovers, since the directory's names are
    // not compared there.
    for (const std::string& n : s.names()) EXPECT_FALSE(n.starts_with(".irga5dis-")) << "temporary file left: " << n;
    switch (c.outcome) {
      case Outcome::listing:
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Операция завершена успешно."), std::string::npos);
        // When tmpfile is itself the source it keeps its title line, so it need not be digits
        // only.
        if (c.typed != "tmpfile") {
          EXPECT_EQ(s.get("tmpfile").find_first_not_of("0123456789"), std::string::npos);
        }
        break;
      case Outcome::not_found:
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Файл с таким именем в текущем каталоге не найден."), std::string::npos);
        EXPECT_EQ(s.get("tmpfile"), tmpfile_before);
        EXPECT_EQ(s.get("prog.diz"), kEarlierListing);
        EXPECT_EQ(s.names(), names_before);
        break;
      case Outcome::refused:
        // One line on standard error, and the user's files as they were.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out.find("Операция завершена успешно."), std::string::npos);
        EXPECT_EQ(s.names(), names_before);
        {
          const std::string tmp = s.get("tmpfile");
          // Either state is allowed because a refusal can come after tmpfile was replaced: with
          // the listing too big for the limit, the 1200 digits already fit.
          EXPECT_TRUE(tmp == tmpfile_before || tmp.find_first_not_of("0123456789") == std::string::npos);
          // In one row prog.diz is a directory and has no bytes to compare.
          if (std::filesystem::is_regular_file(s.path("prog.diz"))) {
            EXPECT_EQ(s.get("prog.diz"), kEarlierListing);
          }
        }
        break;
    }
    // An empty std::function tests false; calling it would throw.
    if (c.check) c.check(s, r);
  }
}

// A read-only directory: as root, permission bits do not stop writes, so the
// directory is made read-only by a read-only bind mount in a private mount
// namespace.
TEST(Hostile, ReadOnlyDirectory) {
  Scratch s;
  s.put("prog.txt", kProg);
  s.put("tmpfile", kEarlierTmpfile);
  std::string launcher = "exec \"$IRGA5_BIN\"";
  if (geteuid() == 0) {
    // A missing unshare command also gives a nonzero status, and so skips the test.
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "no private mount namespace here (unshare -m fails), so no read-only directory for root";
    // Binding the directory onto itself makes it a mount point that can be remounted read-only.
    // The cd is needed because the shell's current directory still refers to the writable mount
    // beneath. The mounts vanish with the namespace.
    launcher =
        "exec unshare -m /bin/sh -c 'mount --bind \"$PWD\" \"$PWD\" && "
        "mount -o remount,bind,ro \"$PWD\" \"$PWD\" && cd \"$PWD\" && exec \"$IRGA5_BIN\"'";
  } else {
    // Execute permission keeps the files reachable; without write permission no entry can be
    // created, renamed or removed.
    std::filesystem::permissions(s.dir(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  const RunResult r = s.run("n\nprog.txt\n", "C.UTF-8", "", "/usr/bin:/bin", launcher);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(r.err.starts_with("irga5dis: не удалось записать промежуточный файл «tmpfile»: ")) << r.err;
  // Gives write permission back, without which the directory's entries could not be removed
  // afterwards.
  std::filesystem::permissions(s.dir(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  // Neither a listing nor a temporary file may have appeared.
  EXPECT_EQ(s.names(), (std::vector<std::string>{"prog.txt", "tmpfile"}));
  EXPECT_EQ(s.get("tmpfile"), kEarlierTmpfile);
}

}  // namespace
}  // namespace irga5::testing
