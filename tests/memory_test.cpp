// A run short of memory (`prlimit --as`, the address space a process may
// map) ends with an error line and status 1, never an abort and a core: in
// both modes, plain and with the reading views, on a small program and on
// one of 2,000,000 code groups. A listing is either complete or not there,
// and the earlier one stays; on the command line the other FILEs go on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

const std::string kEarlier = "earlier listing\n";
const std::string kOutOfMemory = "irga5dis: не хватает памяти";

bool have_prlimit() { return std::system("command -v prlimit >/dev/null 2>&1") == 0; }

RunResult shell(const Scratch& s, const std::string& command, const std::string& input = "") {
  return s.run(input, "C.UTF-8", "", "/usr/bin:/bin", "exec /bin/sh -c " + quote(command));
}

// The program (irga5dis unless `program` names another) under a limit.
std::string limited(std::uint64_t kib, const std::string& args, const std::string& program = "\"$IRGA5_BIN\"") {
  return "prlimit --as=" + std::to_string(kib * 1024) + " " + program + " " + args;
}

// The lowest limit, to 32 KiB, under which the dynamic loader maps the
// program and its libraries (below it the loader, not the program, fails
// with status 127); 0 when none up to 512 MiB.
std::uint64_t lowest_start(const Scratch& s, const std::string& program = "\"$IRGA5_BIN\"") {
  const auto starts = [&s, &program](std::uint64_t kib) {
    return shell(s, limited(kib, "--version", program) + " >/dev/null 2>&1").status != 127;
  };
  std::uint64_t kib = 8192;
  while (!starts(kib))
    if ((kib += 512) >= 512 * 1024) return 0;
  while (kib > 32 && starts(kib - 32)) kib -= 32;
  return kib;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// A limit on the address space means nothing under AddressSanitizer,
// which maps its shadow memory first, nor without prlimit to set it.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "AddressSanitizer maps its shadow memory first, beyond any limit tried here"
#else
#define SKIP_UNDER_ASAN() static_cast<void>(0)
#endif
#define SKIP_UNLESS_LIMITS_HOLD() \
  SKIP_UNDER_ASAN();              \
  if (!have_prlimit()) GTEST_SKIP() << "no prlimit"

TEST(Memory, ShortOfMemoryIsAnErrorLineNeverAnAbort) {
  SKIP_UNLESS_LIMITS_HOLD();
  struct Case {
    std::string label;
    std::string args;                // the command line, or empty for the dialogue
    std::string typed;               // the dialogue: the source typed
    std::vector<std::string> files;  // the sources listed, each to NAME.diz
    bool fails_in_listing;           // some limit below is met while a listing is made
  };
  const std::vector<Case> cases = {
      {"plain, small", "p.txt", "", {"p"}, false},
      {"plain, 2,000,000 groups", "big.txt", "", {"big"}, false},
      // The views take room for their branches up front, megabytes of it.
      {"views, small", "--jumps --xref p.txt", "", {"p"}, true},
      {"views, 2,000,000 groups", "--jumps --xref big.txt", "", {"big"}, true},
      {"views, two FILEs: the second goes on after the first", "--xref big.txt p.txt", "", {"big", "p"}, true},
      {"dialogue, small", "", "p.txt", {"p"}, false},
      {"dialogue, 2,000,000 groups", "", "big.txt", {"big"}, false},
  };
  Scratch base;
  base.put("p.txt", kProg);
  base.put("big.txt", generated_program(2'000'000));
  // The listings each case makes without a limit.
  std::vector<std::vector<std::string>> want;
  for (const Case& c : cases) {
    Scratch s;
    fs::copy(base.path("p.txt"), s.path("p.txt"));
    fs::copy(base.path("big.txt"), s.path("big.txt"));
    const RunResult r = c.args.empty() ? shell(s, "exec \"$IRGA5_BIN\" --no-sound >/dev/null", "n\n" + c.typed + "\n")
                                       : shell(s, "exec \"$IRGA5_BIN\" " + c.args);
    ASSERT_EQ(r.status, 0) << c.label << ": " << r.err;
    std::vector<std::string> listings;
    for (const std::string& f : c.files) listings.push_back(s.get(f + ".diz"));
    want.push_back(listings);
  }
  const std::uint64_t start = lowest_start(base);
  ASSERT_NE(start, 0u) << "the loader did not start the program under any limit up to 512 MiB";
  // From where the loader barely fits to where everything fits.
  std::vector<int> failed_in_listing(cases.size(), 0);
  // Finer near the floor, where even the C++ runtime's own reserve for an
  // exception may be missing.
  std::vector<std::uint64_t> extras;
  for (std::uint64_t kib = 0; kib < 512; kib += 32) extras.push_back(kib);
  for (const std::uint64_t kib : {512, 1024, 2048, 4096, 8192, 20480, 81920}) extras.push_back(kib);
  for (const std::uint64_t extra : extras) {
    const std::uint64_t kib = start + extra;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.label + " under " + std::to_string(kib) + " KiB");
      Scratch s;
      fs::create_hard_link(base.path("p.txt"), s.path("p.txt"));
      fs::create_hard_link(base.path("big.txt"), s.path("big.txt"));
      for (const std::string& f : c.files) s.put(f + ".diz", kEarlier);
      const RunResult r = c.args.empty()
                              ? shell(s, limited(kib, "--no-sound") + " >/dev/null", "n\n" + c.typed + "\n")
                              : shell(s, limited(kib, c.args));
      // Near the floor the loader's own mappings may now and then not fit:
      // the program has not run at all.
      if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos) continue;
      ASSERT_TRUE(r.status == 0 || r.status == 1) << "exit " << r.status << ": " << r.err;
      EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
      const std::vector<std::string> lines = lines_of(r.err);
      std::size_t without = 0;
      for (std::size_t k = 0; k < c.files.size(); ++k) {
        const std::string listing = s.get(c.files[k] + ".diz");
        // Whole or not made: never a part.
        if (listing == kEarlier) ++without;
        else EXPECT_EQ(listing, want[i][k]) << c.files[k] << ".diz";
      }
      if (r.status == 0) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(without, 0u);
      } else {
        for (const std::string& line : lines) EXPECT_TRUE(line.starts_with(kOutOfMemory)) << r.err;
        // Short before any listing was begun: that one line. Else one line
        // for each listing not made, naming its FILE.
        if (r.err != kOutOfMemory + "\n") {
          ++failed_in_listing[i];
          EXPECT_EQ(lines.size(), without) << r.err;
          for (std::size_t k = 0; k < c.files.size(); ++k)
            if (s.get(c.files[k] + ".diz") == kEarlier) {
              EXPECT_NE(r.err.find(kOutOfMemory + " для листинга файла «" + c.files[k] + ".txt»"),
                        std::string::npos)
                  << r.err;
            }
        }
      }
      for (const std::string& n : s.names()) EXPECT_FALSE(n.starts_with(".irga5dis-")) << "left behind: " << n;
    }
  }
  // The limits met these runs inside a listing, where the line names the
  // FILE and the next FILE goes on.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].fails_in_listing) {
      EXPECT_GT(failed_in_listing[i], 0) << cases[i].label;
    }
  }
}

// The assembler's tables, which irga5asm and irga5dis --asm make when they
// start, short of memory like the rest of a run: an error line and status
// 1, never an abort, and the earlier output left as it was. The limits
// run from where the loader fits the program to where the run goes
// through, finer near the floor, where even the C++ runtime's own reserve
// for an exception may be missing.
TEST(Memory, AssemblerShortOfMemoryIsAnErrorLineNeverAnAbort) {
  SKIP_UNLESS_LIMITS_HOLD();
  struct Case {
    std::string label;
    std::string program;
    std::string args;
    std::string out;    // the file written
    std::string bare;   // the line short of memory before the file is begun
    std::string error;  // the line short of memory for the file
  };
  const Case cases[] = {
      {"irga5asm", quote(IRGA5_ASM_BINARY), "-o loop.out loop.asm", "loop.out", "irga5asm: не хватает памяти\n",
       "irga5asm: не хватает памяти для программы из файла «loop.asm»\n"},
      {"irga5dis --asm", quote(IRGA5_BINARY), "--asm -o loop.asm.out loop.txt", "loop.asm.out",
       "irga5dis: не хватает памяти\n", "irga5dis: не хватает памяти для листинга файла «loop.txt»\n"},
  };
  Scratch base;
  base.put("loop.asm", "start: JSM 0000\nloop: ADD X,Y\nBR loop\nEND\n");
  base.put("loop.txt", "0000\n0600\n1402\n0002\n0512\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch free_run;
    fs::copy(base.path("loop.asm"), free_run.path("loop.asm"));
    fs::copy(base.path("loop.txt"), free_run.path("loop.txt"));
    const RunResult unlimited = shell(free_run, "exec " + c.program + " " + c.args);
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    const std::string want = free_run.get(c.out);
    const std::uint64_t start = lowest_start(base, c.program);
    ASSERT_NE(start, 0u) << "the loader did not start the program under any limit up to 512 MiB";
    int short_runs = 0;
    bool through = false;
    for (std::uint64_t kib = start; kib < start + 32 * 1024 && !through; kib += kib < start + 1024 ? 16 : 128) {
      SCOPED_TRACE("under " + std::to_string(kib) + " KiB");
      Scratch s;
      fs::create_hard_link(base.path("loop.asm"), s.path("loop.asm"));
      fs::create_hard_link(base.path("loop.txt"), s.path("loop.txt"));
      s.put(c.out, kEarlier);
      const RunResult r = shell(s, limited(kib, c.args, c.program));
      if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos) continue;
      ASSERT_TRUE(r.status == 0 || r.status == 1) << "exit " << r.status << ": " << r.err;
      through = r.status == 0;
      if (through) {
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_TRUE(r.err == c.bare || r.err == c.error) << r.err;
      }
      EXPECT_EQ(s.get(c.out), through ? want : kEarlier);
      short_runs += !through;
    }
    EXPECT_TRUE(through) << "no limit tried let the run go through";
    EXPECT_GT(short_runs, 0) << "no limit tried was short";
  }
}

}  // namespace
}  // namespace irga5::testing
