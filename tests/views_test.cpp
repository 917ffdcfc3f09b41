// The reading views: the branches and the verdicts on their targets, the
// margin of arrows, the notes, the cross-reference, the base address, and
// colour only when asked. The example program of docs/disassembler.md is
// pinned as golden listings.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/branches.h"
#include "disasm/listing.h"
#include "disasm/view_listing.h"
#include "run_harness.h"

namespace irga5::disasm {
namespace {

using irga5::testing::read_file;

// The digits of code groups written with blanks between them.
std::string digits(std::string_view groups) {
  std::string d;
  for (char c : groups)
    if (c != ' ') d += c;
  return d;
}

// Both readings of `d`, pushed in pieces of `push` digits, so that
// instructions are cut between pushes.
struct Views {
  std::string out;
  Branches branches;
  bool fits = true;
};
Views view_of(const std::string& d, ViewOptions opts, std::size_t push = 5) {
  Views v;
  BranchCollector collector(opts.origin, opts.jumps);
  if (opts.checks()) {
    for (std::size_t i = 0; i < d.size() && v.fits; i += push) v.fits = collector.push(std::string_view(d).substr(i, push));
    v.fits = v.fits && collector.finish();
    if (!v.fits) return v;
  }
  ViewListing view(opts, collector.branches());
  for (std::size_t i = 0; i < d.size(); i += push) view.push(std::string_view(d).substr(i, push), v.out);
  view.finish(v.out);
  v.branches = collector.branches();
  return v;
}

// The example program of the documentation, its code lines joined.
std::string example_digits() {
  std::string d;
  const std::string text = read_file(IRGA5_SOURCE_DIR "/examples/reading.txt");
  for (std::size_t at = text.find('\n') + 1; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    d += text.substr(at, end - at);
    at = end + 1;
  }
  return d;
}

TEST(Views, GoldenExample) {
  struct Case {
    const char* file;
    bool ascii;
    std::uint64_t origin;
  } const cases[] = {
      {"reading-box.golden", false, 0},
      {"reading-ascii.golden", true, 0},
      {"reading-box-origin.golden", false, 500},
      {"reading-ascii-origin.golden", true, 500},
  };
  for (const Case& c : cases) {
    ViewOptions opts;
    opts.jumps = opts.xref = true;
    opts.ascii = c.ascii;
    opts.origin = c.origin;
    // Pushed a few digits at a time, and all at once.
    for (std::size_t push : {std::size_t{5}, std::size_t{1} << 20})
      EXPECT_EQ(view_of(example_digits(), opts, push).out,
                read_file(std::string(IRGA5_SOURCE_DIR "/tests/data/") + c.file))
          << c.file << " " << push;
  }
}

// Without a view that needs the branches, the lines are the plain
// listing's, byte for byte, whatever the pieces.
TEST(Views, WithoutViewsTheListingIsThePlainOne) {
  for (const char* source : {"/examples/demo.txt", "/examples/reading.txt", "/examples/prog.txt"}) {
    std::string d;
    const std::string text = read_file(std::string(IRGA5_SOURCE_DIR) + source);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (line.size() == 4 && line.find_first_not_of("0123456789") == std::string::npos) d += line;
      at = end == std::string::npos ? text.size() : end + 1;
    }
    Listing plain;
    std::string expected;
    plain.push(d, expected);
    plain.finish(expected);
    for (std::size_t push : {1, 3, 8, 64})
      EXPECT_EQ(view_of(d, {}, push).out, expected) << source << " " << push;
  }
}

// Where a branch leads, by the kind of its target. `at`: the branch's
// address; `to`: its target.
TEST(Views, TargetCases) {
  struct Case {
    const char* name;
    const char* groups;
    std::uint64_t at;
    std::int64_t to;
    Verdict verdict;
  } const cases[] = {
      {"forward", "1403 0001 0600 0600", 0, 2, Verdict::ok},
      {"backward", "0600 0600 1402 0003", 2, 0, Verdict::ok},
      {"to itself", "0600 1402 0001 0600", 1, 1, Verdict::ok},
      {"to the next line", "1407 0105 0600", 0, 2, Verdict::ok},
      {"skip over a two-byte instruction", "1415 0100 0900 0503 0600", 0, 4, Verdict::ok},
      {"inside a two-byte instruction", "1403 0000 0600", 0, 1, Verdict::inside},
      {"inside the next one", "1403 0002 1300 0005 0600", 0, 3, Verdict::inside},
      {"before 0", "1402 0002 0600", 0, -1, Verdict::before_start},
      {"just past the end", "0600 1403 0001", 1, 3, Verdict::past_end},
      {"far past the end", "1403 1515 0600", 0, 256, Verdict::past_end},
      {"the last byte", "1403 0000 0600", 0, 1, Verdict::inside},
      {"a first byte that gives no line", "1403 0000 0600 1600 0512 0600", 0, 1, Verdict::inside},
      {"at no line", "1403 0001 1600 0512 0600", 0, 2, Verdict::no_line},
      {"at the second byte of no line", "1403 0002 1600 0512 0600", 0, 3, Verdict::no_line},
      {"at no line, its group cut short at the end", "1403 0002 0600 16", 0, 3, Verdict::no_line},
      {"at a single byte cut short at the end", "1403 0002 0600 05", 0, 3, Verdict::ok},
  };
  for (const Case& c : cases) {
    ViewOptions opts;
    opts.xref = true;
    const Views v = view_of(digits(c.groups), opts);
    ASSERT_EQ(v.branches.list.size(), 1u) << c.name;
    const Branch& br = v.branches.list[0];
    EXPECT_EQ(br.from, c.at) << c.name;
    EXPECT_EQ(br.to(), c.to) << c.name;
    EXPECT_EQ(br.verdict, c.verdict) << c.name;
  }
}

// The farthest targets, 1684 bytes ahead and 1682 behind, are judged from
// the bytes kept behind the walk, in pieces of any size.
TEST(Views, FarthestTargetsAreJudged) {
  std::string d = digits("1403 9999");  // 0: forward to 1 + 16*99 + 99 = 1684
  while (d.size() / 4 < 1684) d += "0600";
  d += "13000005";  // 1684: a two-byte instruction
  d += digits("1402 9999");  // 1686: backward to 1686 + 1 - 1683 = 4
  d += "0600";
  for (std::size_t push : {1, 7, 4096}) {
    ViewOptions opts;
    opts.jumps = true;
    const Views v = view_of(d, opts, push);
    ASSERT_EQ(v.branches.list.size(), 2u);
    EXPECT_EQ(v.branches.list[0].to(), 1684);
    EXPECT_EQ(v.branches.list[0].verdict, Verdict::ok);
    EXPECT_EQ(v.branches.list[1].to(), 4);
    EXPECT_EQ(v.branches.list[1].verdict, Verdict::ok);
  }
}

// The user's names of addresses stand beside the target's number in the
// note of a branch and in the cross-reference, the first of an address's
// names for it; the mnemonic stays as the listing writes it. Two
// branches: 0 to the instruction at 3, and 3 into its own second byte.
TEST(Views, NamesBesideTargets) {
  const std::string d = digits("1403 0002 0600 1403 0000 0600");
  const std::string inside = "переход внутрь двухбайтовой команды по адресу ";
  const std::string inside_xref = "внутри двухбайтовой команды по адресу ";
  // Names that fill what is left of a batch of lines, and longer than a
  // whole batch.
  const std::string medium(6000, 'm'), other(6000, 'o'), huge(40000, 'h');
  struct Case {
    const char* name;
    bool with_names;
    SymbolNames names;
    std::uint64_t origin;
    std::string first, second;            // the lines of the two branches
    std::string xref_first, xref_second;  // the cross-reference lines of their targets
  } const cases[] = {
      {"no names", false, {}, 0,
       "0      .. 1403 0002 BR 3", "3      .. 1403 0000 BR 4  ; " + inside + "3",
       "3      BR 4  <- 0", "4      " + inside_xref + "3  <- 3"},
      {"an empty file of names", true, {}, 0,
       "0      .. 1403 0002 BR 3", "3      .. 1403 0000 BR 4  ; " + inside + "3",
       "3      BR 4  <- 0", "4      " + inside_xref + "3  <- 3"},
      {"a name nothing reaches", true, {{2, {"x"}}, {5, {"y"}}}, 0,
       "0      .. 1403 0002 BR 3", "3      .. 1403 0000 BR 4  ; " + inside + "3",
       "3      BR 4  <- 0", "4      " + inside_xref + "3  <- 3"},
      {"the first of two names", true, {{3, {"loop", "again"}}}, 0,
       "0      .. 1403 0002 BR 3  ; 3 (loop)", "3      .. 1403 0000 BR 4  ; " + inside + "3 (loop)",
       "3 (loop)  BR 4  <- 0", "4      " + inside_xref + "3 (loop)  <- 3"},
      {"a name inside an instruction", true, {{4, {"mid"}}}, 0,
       "0      .. 1403 0002 BR 3", "3      .. 1403 0000 BR 4  ; 4 (mid): " + inside + "3",
       "3      BR 4  <- 0", "4 (mid)  " + inside_xref + "3  <- 3"},
      {"a short name within the column", true, {{3, {"a"}}}, 0,
       "0      .. 1403 0002 BR 3  ; 3 (a)", "3      .. 1403 0000 BR 4  ; " + inside + "3 (a)",
       "3 (a)  BR 4  <- 0", "4      " + inside_xref + "3 (a)  <- 3"},
      {"a short name just past the column", true, {{3, {"ab"}}}, 0,
       "0      .. 1403 0002 BR 3  ; 3 (ab)", "3      .. 1403 0000 BR 4  ; " + inside + "3 (ab)",
       "3 (ab)  BR 4  <- 0", "4      " + inside_xref + "3 (ab)  <- 3"},
      {"names of the shown addresses", true, {{3, {"low"}}, {1003, {"loop"}}, {1004, {"mid"}}}, 1000,
       "1000   .. 1403 0002 BR 1003  ; 1003 (loop)",
       "1003   .. 1403 0000 BR 1004  ; 1004 (mid): " + inside + "1003 (loop)",
       "1003 (loop)  BR 1004  <- 1000", "1004 (mid)  " + inside_xref + "1003 (loop)  <- 1003"},
      {"long names", true, {{3, {medium}}, {4, {huge}}}, 0,
       "0      .. 1403 0002 BR 3  ; 3 (" + medium + ")",
       "3      .. 1403 0000 BR 4  ; 4 (" + huge + "): " + inside + "3 (" + medium + ")",
       "3 (" + medium + ")  BR 4  <- 0", "4 (" + huge + ")  " + inside_xref + "3 (" + medium + ")  <- 3"},
      {"long names, each within a batch", true, {{3, {medium}}, {4, {other}}}, 0,
       "0      .. 1403 0002 BR 3  ; 3 (" + medium + ")",
       "3      .. 1403 0000 BR 4  ; 4 (" + other + "): " + inside + "3 (" + medium + ")",
       "3 (" + medium + ")  BR 4  <- 0", "4 (" + other + ")  " + inside_xref + "3 (" + medium + ")  <- 3"},
  };
  const auto line_at = [](const std::string& out, std::string_view start) {
    const std::size_t at = out.find("\n" + std::string(start));
    if (at == std::string::npos) return std::string("(no line ") + std::string(start) + ")";
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  };
  for (const Case& c : cases) {
    ViewOptions opts;
    opts.xref = true;
    opts.origin = c.origin;
    if (c.with_names) opts.names = &c.names;
    const std::string out = "\n" + view_of(d, opts).out;
    const std::string from = std::to_string(c.origin), to = std::to_string(c.origin + 3);
    EXPECT_EQ(line_at(out, from + " "), c.first) << c.name;
    EXPECT_EQ(line_at(out, to + " "), c.second) << c.name;
    const std::string xref = out.substr(out.find("\nПерекрёстные ссылки"));
    EXPECT_EQ(line_at(xref, to + " "), c.xref_first) << c.name;
    EXPECT_EQ(line_at(xref, std::to_string(c.origin + 4) + " "), c.xref_second) << c.name;
  }
}

// The margin: nested arrows stand outside one another, crossing ones in
// their own columns, a column is taken again once its arrow has ended.
TEST(Views, MarginColumns) {
  struct Case {
    const char* name;
    const char* groups;
    const char* margin;  // the margins of the lines, ASCII, one line each
  } const cases[] = {
      {"nested", "1403 0004 1403 0001 0600 0600 0600",
       "/--- \n|/-- \n|\\-> \n\\--> \n     \n"},
      {"nested, from one line", "1403 0003 1402 0003 0600 0600",
       "//-> \n|\\-- \n\\--> \n     \n"},
      {"crossing", "1403 0002 0600 0600 1402 0003 0600",
       "/--- \n|/-> \n\\+-> \n \\-- \n     \n"},
      {"one after the other", "1407 0105 0600 1407 0105 0600",
       "/-- \n\\-> \n/-- \n\\-> \n"},
      {"one ends where the next begins", "1407 0105 1407 0105 0600",
       "/--- \n\\/-> \n \\-> \n"},
      {"to itself", "0600 1402 0001 0600", "    \n@-> \n    \n"},
      {"to the next line", "1407 0105 0600", "/-- \n\\-> \n"},
  };
  for (const Case& c : cases) {
    ViewOptions opts;
    opts.jumps = opts.ascii = true;
    const std::string out = view_of(digits(c.groups), opts).out;
    std::string margins;
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end - at);
      if (line.starts_with("Контрольная")) break;
      // The margin ends with the blank before the address.
      std::size_t m = line.size();
      for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == ' ' && line[i + 1] >= '0' && line[i + 1] <= '9') {
          m = i + 1;
          break;
        }
      margins += line.substr(0, m) + "\n";
      at = end + 1;
    }
    EXPECT_EQ(margins, c.margin) << c.name;
  }
}

// More arrows alive at once than the margin has columns: the rest are left
// out of the drawing, counted, and still in the cross-reference.
TEST(Views, ArrowsBeyondTheMarginAreCounted) {
  std::string d;
  const int n = Branches::kMaxColumns + 3;
  // Branch i at 2i over all that follow it to the line at 2n.
  const auto group = [](int v) {
    const std::string high = std::to_string(v / 16), low = std::to_string(v % 16);
    return (high.size() < 2 ? "0" + high : high) + (low.size() < 2 ? "0" + low : low);
  };
  for (int i = 0; i < n; ++i) d += "1403" + group(2 * (n - i) - 1);
  d += "0600";
  ViewOptions opts;
  opts.jumps = opts.xref = true;
  const Views v = view_of(d, opts);
  EXPECT_EQ(v.branches.columns, Branches::kMaxColumns);
  EXPECT_EQ(v.branches.left_out, 3u);
  EXPECT_NE(v.out.find("Стрелок не показано: 3"), std::string::npos);
  EXPECT_NE(v.out.find(std::to_string(2 * n) + "     ADD X,Y  <- 0, 2, 4"), std::string::npos) << v.out;
}

// A large program with many arrows: the listing does not depend on how
// the digits are cut, colours or not; the cross-reference handed on in
// pieces is the whole one, and every piece ends at a line end.
// Two long texts alike; where they differ, the line it is on (a diff of
// megabytes would take more memory than the test may).
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
  const auto line_at = [at](const std::string& s) {
    const std::size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t begin = from == std::string::npos ? 0 : from + 1;
    return s.substr(begin, s.find('\n', begin) - begin);
  };
  return ::testing::AssertionFailure() << "differ at byte " << at << ":\n  got:  " << line_at(got)
                                       << "\n  want: " << line_at(want);
}

TEST(Views, LargeProgramInPieces) {
  std::string d;
  std::uint32_t x = 12345;
  for (int i = 0; i < 150000; ++i) {
    x = x * 1103515245u + 12345u;
    const unsigned r = x >> 16;
    char g[5];
    std::snprintf(g, sizeof g, "%02u%02u", r % 16, (r >> 4) % 16);
    d += g;
  }
  struct Case {
    const char* name;
    bool color, ascii;
    std::uint64_t origin;
  } const cases[] = {{"box", false, false, 0}, {"ascii", false, true, 0}, {"colour", true, false, 0}, {"origin", false, false, 99990}};
  for (const Case& c : cases) {
    ViewOptions opts;
    opts.jumps = opts.xref = true;
    opts.origin = c.origin;
    opts.color = c.color;
    opts.ascii = c.ascii;
    const std::string whole = view_of(d, opts, d.size()).out;
    // Pushed in pieces of any size.
    for (std::size_t push : {1, 7, 4096, 1 << 16})
      EXPECT_TRUE(same_text(view_of(d, opts, push).out, whole)) << c.name << " " << push;

    BranchCollector collector(opts.origin, opts.jumps);
    ASSERT_TRUE(collector.push(d));
    ASSERT_TRUE(collector.finish());
    ViewListing view(opts, collector.branches());
    std::string out;
    view.push(d, out);
    view.finish_lines(out);
    int pieces = 1;  // the last one, after which put_xref() returns false
    for (std::size_t from = out.size(); view.put_xref(out); from = out.size(), ++pieces) {
      ASSERT_GT(out.size(), from) << c.name;
      ASSERT_EQ(out.back(), '\n') << c.name;
    }
    EXPECT_GT(pieces, 1) << c.name;
    EXPECT_TRUE(same_text(out, whole)) << c.name;
  }
}

// The cross-reference is made in pieces of a few thousand branches; the
// branches that share a target stay on its one line, wherever a piece ends.
TEST(Views, CrossReferenceKeepsATargetOnOneLine) {
  std::string d;
  for (int block = 0; block < 4; ++block) {
    const std::size_t target = d.size() / 4;
    d += "0600";
    // Backward branches, each to the block's first byte.
    for (int j = 0; j < 800; ++j) {
      const auto v = static_cast<unsigned>(d.size() / 4 + 1 - target);
      const unsigned b2 = std::min(99u, v / 16);
      char g[9];
      std::snprintf(g, sizeof g, "1402%02u%02u", b2, v - 16 * b2);
      d += g;
    }
  }
  ViewOptions opts;
  opts.xref = true;
  const std::string out = view_of(d, opts, 4096).out;
  const std::string xref = out.substr(out.find("Перекрёстные ссылки"));
  std::size_t lines = 0;
  for (std::size_t at = xref.find('\n'); at + 1 < xref.size(); at = xref.find('\n', at + 1))
    if (xref[at + 1] >= '0' && xref[at + 1] <= '9') ++lines;
  EXPECT_EQ(lines, 4u);
  EXPECT_NE(xref.find("Переходов: 3200, из них с ошибочным адресом: 0. Адресов перехода: 4, из них ошибочных: 0."),
            std::string::npos)
      << xref.substr(xref.size() - std::min<std::size_t>(xref.size(), 200));
}

TEST(Views, TooManyBranchesAreRefused) {
  std::string d;
  for (std::size_t i = 0; i <= Branches::kMaxBranches; ++i) d += "14150100";
  ViewOptions opts;
  opts.xref = true;
  EXPECT_FALSE(view_of(d, opts, 1 << 16).fits);
  d.resize(d.size() - 8);
  EXPECT_TRUE(view_of(d, opts, 1 << 16).fits);
}

// Colour only when asked: the command line with a file, with a pipe and
// at a terminal.
TEST(Views, ColourOnlyWhenAsked) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("irga5-views-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string src = (dir / "p.txt").string();
  irga5::testing::write_file(src, "1403\n0001\n0600\n0600\n");
  const std::string bin = IRGA5_BINARY;
  const auto escapes = [&](const std::string& env, const std::string& opts, bool tty) {
    const std::string out = (dir / "out").string();
    std::string cmd = bin + " " + opts + " -o - " + src;
    if (tty) cmd = "script -qec " + irga5::testing::quote(cmd) + " /dev/null";
    std::system(("env LC_ALL=C.UTF-8 " + env + " " + cmd + " >" + out + " 2>/dev/null </dev/null").c_str());
    return read_file(out).find('\x1b') != std::string::npos;
  };
  struct Case {
    const char* env;
    const char* opts;
    bool tty;
    bool colour;
  } const cases[] = {
      {"TERM=xterm", "--color=always", false, true},
      {"TERM=xterm", "--color=never", true, false},
      {"TERM=xterm", "--color", false, false},
      {"TERM=xterm", "--color=auto --jumps", false, false},
      {"TERM=xterm", "--color", true, true},
      {"TERM=xterm NO_COLOR=1", "--color", true, false},
      {"TERM=xterm NO_COLOR=", "--color", true, true},
      {"TERM=xterm NO_COLOR=1", "--color=always", false, true},
      {"TERM=dumb", "--color", true, false},
      {"TERM=xterm", "--jumps", true, false},
  };
  const bool have_script = std::system("command -v script >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    if (c.tty && !have_script) continue;
    EXPECT_EQ(escapes(c.env, c.opts, c.tty), c.colour) << c.env << " " << c.opts << (c.tty ? " at a terminal" : "");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace irga5::disasm
