// The command line as scripts use it: every FILE gets at most one listing
// and no FILE of the run is overwritten, a source without a code group gives
// no listing, a program piped into the dialogue is pointed to "irga5dis -",
// and the one-pass listing of the command line is the dialogue's, byte for
// byte. Run through the built binary, in a shell, as a script runs it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "disasm/branches.h"
#include "disasm/view_listing.h"
#include "run_harness.h"

namespace irga5::testing {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Runs a shell command line in the scratch directory; "$IRGA5_BIN" is the
// program, the command's own redirections apply.
RunResult shell(const Scratch& s, const std::string& command) {
  return s.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec /bin/sh -c " + quote(command));
}

// A scratch directory holding `files` after `setup` has run in it.
void prepare(const Scratch& s, const Files& files, const std::string& setup) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories(s.path(name).parent_path());
    s.put(name, bytes);
  }
  if (!setup.empty()) {
    ASSERT_EQ(shell(s, setup).status, 0) << setup;
  }
}

const std::string kOther = "0600\n0512\n";  // q.txt
const std::string kOtherLines =
    "0      Ю. 0600      ADD X,Y\n"
    "1      .. 0512      END\n"
    "Контрольная сумма всех байт:  23\n"
    "Контрольная сумма без кода 0512:  6\n";
const std::string kNoCode = "нет ни одной кодовой группы (строки из одних цифр)\n";
const std::string kHint =
    "irga5dis: похоже, на стандартный ввод подана сама программа, а не ответы на вопросы; "
    "её листинг пишут irga5dis - (программа на стандартном вводе) или irga5dis ФАЙЛ\n";

// Two branches: 0 to the instruction at 3, and 3 into its own second
// byte; and names for both targets.
const std::string kBranches = "1403\n0002\n0600\n1403\n0000\n0600\n";  // b.txt
const std::string kBranchNames = "; the labels\n3 loop\n\n4 mid\n";      // b.sym
const std::string kBranchesNamed =
    "0      .. 1403 0002 BR 3  ; 3 (loop)\n"
    "2      Ю. 0600      ADD X,Y\n"
    "3      .. 1403 0000 BR 4  ; 4 (mid): переход внутрь двухбайтовой команды по адресу 3 (loop)\n"
    "5      Ю. 0600      ADD X,Y\n"
    "Контрольная сумма всех байт:  48\n"
    "\n"
    "Перекрёстные ссылки: адрес перехода, что там, откуда переходят\n"
    "3 (loop)  BR 4  <- 0\n"
    "4 (mid)  внутри двухбайтовой команды по адресу 3 (loop)  <- 3\n"
    "Переходов: 2, из них с ошибочным адресом: 1. Адресов перехода: 2, из них ошибочных: 1.\n";

std::string same_listing(const std::string& listing, const std::string& file, const std::string& earlier) {
  return "irga5dis: листинг «" + listing + "» файла «" + file + "» уже пишет файл «" + earlier +
         "»; он не записан (задайте имя опцией -o)\n";
}
std::string would_replace(const std::string& listing, const std::string& file, const std::string& other) {
  return "irga5dis: листинг «" + listing + "» файла «" + file + "» заменил бы файл «" + other +
         "» той же командной строки; он не записан\n";
}
std::string no_code(const std::string& file) {
  return "irga5dis: листинг не записан: в файле «" + file + "»: " + kNoCode;
}

// Every command line of a script the program must answer as it should:
// exit status, both streams, the files written and that nothing else
// changed in the directory.
TEST(Scripts, CommandLines) {
  struct Case {
    Files files;          // the scratch directory before the run
    std::string setup;    // shell commands before it (links, copies)
    std::string command;  // the run itself
    int status;
    std::string out;       // standard output, unless `out_like` is given:
    std::string out_like;  // a command whose standard output, in a scratch directory of its own, is expected
    std::string err;
    Files written;                   // files the run writes and their bytes
    std::vector<std::string> names;  // the whole directory afterwards
  };
  const std::string p = "0600\n0400\n0501\n0512\n";
  const std::string empty_listing = "Контрольная сумма всех байт:  0\n";
  const std::string dialogue_out = "printf 'н\\nnothere\\n' | \"$IRGA5_BIN\"";
  const Case cases[] = {
      // One listing per name: the later FILE is refused, the earlier listed.
      {{{"p.txt", p}, {"p.old.txt", p}, {"q.txt", kOther}},
       "",
       "\"$IRGA5_BIN\" p.txt p.old.txt q.txt",
       1, "", "",
       same_listing("p.diz", "p.old.txt", "p.txt"),
       {{"p.diz", header("p.txt") + kProgLines}, {"q.diz", header("q.txt") + kOtherLines}},
       {"p.diz", "p.old.txt", "p.txt", "q.diz", "q.txt"}},
      // A third of the same name is refused against the first, once.
      {{{"p.txt", p}, {"p.old.txt", p}, {"p.new.txt", p}},
       "",
       "\"$IRGA5_BIN\" p.txt p.old.txt p.new.txt",
       1, "", "",
       same_listing("p.diz", "p.old.txt", "p.txt") + same_listing("p.diz", "p.new.txt", "p.txt"),
       {{"p.diz", header("p.txt") + kProgLines}},
       {"p.diz", "p.new.txt", "p.old.txt", "p.txt"}},
      {{{"prog.old.txt", p}, {"prog", p}},
       "",
       "\"$IRGA5_BIN\" prog.old.txt ./prog",
       1, "", "",
       same_listing("./prog.diz", "./prog", "prog.old.txt"),
       {{"prog.diz", header("prog.old.txt") + kProgLines}},
       {"prog", "prog.diz", "prog.old.txt"}},
      // The listing exists already: compared by device and inode.
      {{{"prog.old.txt", p}, {"prog", p}, {"prog.diz", "old listing\n"}},
       "",
       "\"$IRGA5_BIN\" prog.old.txt ./prog",
       1, "", "",
       same_listing("./prog.diz", "./prog", "prog.old.txt"),
       {{"prog.diz", header("prog.old.txt") + kProgLines}},
       {"prog", "prog.diz", "prog.old.txt"}},
      {{{"p.txt", p}},
       "",
       "\"$IRGA5_BIN\" p.txt p.txt",
       1, "", "",
       same_listing("p.diz", "p.txt", "p.txt"),
       {{"p.diz", header("p.txt") + kProgLines}},
       {"p.diz", "p.txt"}},
      // The same directory through a symbolic link, its listing not there yet
      // and there already.
      {{{"sub/p.txt", p}},
       "ln -s sub link",
       "\"$IRGA5_BIN\" sub/p.txt link/p.txt",
       1, "", "",
       same_listing("link/p.diz", "link/p.txt", "sub/p.txt"),
       {{"sub/p.diz", header("sub/p.txt") + kProgLines}},
       {"link", "sub"}},
      {{{"sub/p.txt", p}, {"sub/p.diz", "old listing\n"}},
       "ln -s sub link",
       "\"$IRGA5_BIN\" link/p.txt sub/p.txt",
       1, "", "",
       same_listing("sub/p.diz", "sub/p.txt", "link/p.txt"),
       {{"sub/p.diz", header("link/p.txt") + kProgLines}},
       {"link", "sub"}},
      // A listing that would replace another FILE of the run, named after it
      // or before it; that FILE's own listing would be itself. The refusals
      // come first: they are made before anything is listed.
      {{{"r.txt", p}, {"r.diz", "0600\n"}, {"q.txt", kOther}},
       "",
       "\"$IRGA5_BIN\" r.txt r.diz q.txt",
       1, "", "",
       would_replace("r.diz", "r.txt", "r.diz") + "irga5dis: файл листинга совпадает с исходным файлом «r.diz»\n",
       {{"q.diz", header("q.txt") + kOtherLines}},
       {"q.diz", "q.txt", "r.diz", "r.txt"}},
      {{{"r.txt", p}, {"r.diz", "0600\n"}},
       "",
       "\"$IRGA5_BIN\" r.diz r.txt",
       1, "", "",
       would_replace("r.diz", "r.txt", "r.diz") + "irga5dis: файл листинга совпадает с исходным файлом «r.diz»\n",
       {},
       {"r.diz", "r.txt"}},
      // The other FILE under another name: a symbolic link to it.
      {{{"r.txt", p}, {"r.diz", kOther}},
       "ln -s r.diz link.txt",
       "\"$IRGA5_BIN\" r.txt link.txt",
       1, "", "",
       would_replace("r.diz", "r.txt", "link.txt"),
       {{"link.diz", header("link.txt") + kOtherLines}},
       {"link.diz", "link.txt", "r.diz", "r.txt"}},
      // A listing name that is a link to another FILE, or a hard link of it:
      // the name is replaced, the FILE keeps its own name and its text.
      {{{"a.txt", p}, {"b.txt", kOther}},
       "ln -s b.txt a.diz",
       "\"$IRGA5_BIN\" a.txt b.txt",
       0, "", "",
       "",
       {{"a.diz", header("a.txt") + kProgLines}, {"b.txt", kOther}, {"b.diz", header("b.txt") + kOtherLines}},
       {"a.diz", "a.txt", "b.diz", "b.txt"}},
      {{{"a.txt", p}, {"b.txt", kOther}},
       "ln b.txt a.diz",
       "\"$IRGA5_BIN\" a.txt b.txt",
       0, "", "",
       "",
       {{"a.diz", header("a.txt") + kProgLines}, {"b.txt", kOther}, {"b.diz", header("b.txt") + kOtherLines}},
       {"a.diz", "a.txt", "b.diz", "b.txt"}},
      // Standard input reading a regular file is a FILE of the run: a listing
      // that would replace that file is refused, and one that is a link to
      // it is not.
      {{{"c.txt", p}, {"c.diz", kOther}},
       "",
       "\"$IRGA5_BIN\" c.txt - <c.diz",
       1, header("-") + kOtherLines, "",
       would_replace("c.diz", "c.txt", "-"),
       {{"c.diz", kOther}},
       {"c.diz", "c.txt"}},
      {{{"c.txt", p}, {"c.diz", kOther}},
       "",
       "\"$IRGA5_BIN\" - c.txt <c.diz",
       1, header("-") + kOtherLines, "",
       would_replace("c.diz", "c.txt", "-"),
       {{"c.diz", kOther}},
       {"c.diz", "c.txt"}},
      {{{"c.txt", p}, {"q.txt", kOther}},
       "ln -s q.txt c.diz",
       "\"$IRGA5_BIN\" c.txt - <q.txt",
       0, header("-") + kOtherLines, "",
       "",
       {{"c.diz", header("c.txt") + kProgLines}, {"q.txt", kOther}},
       {"c.diz", "c.txt", "q.txt"}},
      {{{"c.txt", p}, {"q.txt", kOther}},
       "",
       "cat q.txt | \"$IRGA5_BIN\" c.txt -",
       0, header("-") + kOtherLines, "",
       "",
       {{"c.diz", header("c.txt") + kProgLines}},
       {"c.diz", "c.txt", "q.txt"}},
      // The scratch file of the reading views: its error names TMPDIR.
      {{{"p.txt", p}},
       "",
       "TMPDIR=/nonexistent \"$IRGA5_BIN\" --xref p.txt",
       1, "", "",
       "irga5dis: не удалось записать промежуточный файл в каталоге TMPDIR «/nonexistent»: No such file or "
       "directory\n",
       {},
       {"p.txt"}},
      {{{"p.txt", p}},
       "",
       "TMPDIR=$(printf '/no\\033[2J') \"$IRGA5_BIN\" --jumps p.txt",
       1, "", "",
       "irga5dis: не удалось записать промежуточный файл в каталоге TMPDIR «/no\\x1b[2J»: No such file or "
       "directory\n",
       {},
       {"p.txt"}},
      {{{"p.txt", p}},
       "",
       "TMPDIR=p.txt \"$IRGA5_BIN\" --origin=5 -o - p.txt",
       1, "", "",
       "irga5dis: не удалось записать промежуточный файл в каталоге TMPDIR «p.txt»: Not a directory\n",
       {},
       {"p.txt"}},
      // Names from a symbol file beside the targets of the views. A
      // malformed one is an error line before anything is written: no
      // listing, an old one kept, nothing on standard output.
      {{{"b.txt", kBranches}, {"b.sym", kBranchNames}},
       "",
       "\"$IRGA5_BIN\" --symbols=b.sym --xref b.txt",
       0, "", "",
       "",
       {{"b.diz", header("b.txt") + kBranchesNamed}},
       {"b.diz", "b.sym", "b.txt"}},
      {{{"b.txt", kBranches}, {"b.diz", "old listing\n"}, {"q.txt", kOther}, {"b.sym", "3 loop\n4\n"}},
       "",
       "\"$IRGA5_BIN\" --symbols=b.sym --xref b.txt q.txt",
       1, "", "",
       "irga5dis: b.sym:2: ошибка: нужна строка АДРЕС ИМЯ\n",
       {},
       {"b.diz", "b.sym", "b.txt", "q.txt"}},
      {{{"b.txt", kBranches}, {"b.sym", "\n3 loop\n4 mid\n3 again\n4 loop\n"}},
       "",
       "\"$IRGA5_BIN\" --jumps --symbols=b.sym -o - b.txt",
       1, "", "",
       "irga5dis: b.sym:5: ошибка: метка loop уже названа для адреса 3\n",
       {},
       {"b.sym", "b.txt"}},
      // To standard output no name clashes: the same FILE twice is two listings.
      {{{"p.txt", p}},
       "",
       "\"$IRGA5_BIN\" -o - p.txt p.txt",
       0, header("p.txt") + kProgLines + header("p.txt") + kProgLines, "",
       "",
       {},
       {"p.txt"}},

      // No code group: an error line and no listing, by either route.
      {{{"empty.txt", ""}, {"p.txt", p}},
       "",
       "\"$IRGA5_BIN\" empty.txt p.txt",
       1, "", "",
       no_code("empty.txt"),
       {{"p.diz", header("p.txt") + kProgLines}},
       {"empty.txt", "p.diz", "p.txt"}},
      {{{"prose.txt", "Это не программа.\nx 0600\n0600x\n06 00\n \t\r\n\n"}},
       "",
       "\"$IRGA5_BIN\" prose.txt",
       1, "", "",
       no_code("prose.txt"),
       {},
       {"prose.txt"}},
      {{},
       "cp /bin/ls ls.bin",
       "\"$IRGA5_BIN\" ls.bin",
       1, "", "",
       no_code("ls.bin"),
       {},
       {"ls.bin"}},
      {{{"prose.txt", "нет\n"}},
       "",
       "\"$IRGA5_BIN\" --xref prose.txt",
       1, "", "",
       no_code("prose.txt"),
       {},
       {"prose.txt"}},
      {{{"empty.txt", ""}},
       "",
       "\"$IRGA5_BIN\" -o - empty.txt",
       1, "", "",
       no_code("empty.txt"),
       {},
       {"empty.txt"}},
      {{{"prose.txt", "нет\n"}},
       "",
       "\"$IRGA5_BIN\" - <prose.txt",
       1, "", "",
       no_code("-"),
       {},
       {"prose.txt"}},
      // One digit is a code line (padded), and so are digits between blanks.
      {{{"one.txt", "прочее\n7\n"}, {"two.txt", " \t0600 \r\n"}},
       "",
       "\"$IRGA5_BIN\" one.txt two.txt",
       0, "", "",
       "",
       {{"one.diz", header("one.txt") + "0      .. 0007      JSM 0007\nКонтрольная сумма всех байт:  7\n"},
        {"two.diz", header("two.txt") + "0      Ю. 0600      ADD X,Y\nКонтрольная сумма всех байт:  6\n"}},
       {"one.diz", "one.txt", "two.diz", "two.txt"}},
      // The dialogue lists such a source all the same.
      {{{"empty.txt", ""}},
       "",
       "printf 'н\\nempty.txt\\n' | \"$IRGA5_BIN\" --no-sound >/dev/null",
       0, "", "",
       "",
       {{"empty.diz", header("empty.txt") + empty_listing}},
       {"empty.diz", "empty.txt", "tmpfile"}},

      // A program piped into the dialogue: one more line points to the
      // filter form; all else is as for any name not found.
      {{{"p.txt", p}},
       "",
       "cat p.txt | \"$IRGA5_BIN\"",
       0, "", dialogue_out,
       kHint,
       {},
       {"p.txt"}},
      {{{"p.txt", p}},
       "",
       "\"$IRGA5_BIN\" <p.txt",
       0, "", dialogue_out,
       kHint,
       {},
       {"p.txt"}},
      {{{"p.txt", p}},
       "",
       "printf '0600\\nprog\\n' | \"$IRGA5_BIN\"",
       0, "", dialogue_out,
       kHint,
       {},
       {"p.txt"}},
      {{{"p.txt", p}},
       "",
       "printf 'н\\n0600\\n' | \"$IRGA5_BIN\"",
       0, "", dialogue_out,
       kHint,
       {},
       {"p.txt"}},
      {{{"p.txt", p}},
       "",
       "printf 'н\\nnothere\\n' | \"$IRGA5_BIN\"",
       0, "", dialogue_out,
       "",
       {},
       {"p.txt"}},
      // A name of digits that is found is a source like any other.
      {{{"0600", p}},
       "",
       "printf 'н\\n0600\\n' | \"$IRGA5_BIN\" --no-sound >/dev/null",
       0, "", "",
       "",
       {{"0600.diz", header("0600") + kProgLines}},
       {"0600", "0600.diz", "tmpfile"}},

      // Small traps of scripts.
      {{{"p.txt", p}},
       "",
       "\"$IRGA5_BIN\" '' p.txt",
       1, "", "",
       "irga5dis: не удалось прочитать исходный файл «''»: No such file or directory\n",
       {{"p.diz", header("p.txt") + kProgLines}},
       {"p.diz", "p.txt"}},
      {{{"p.txt", p}},
       "",
       "\"$IRGA5_BIN\" - <&-",
       1, "", "",
       "irga5dis: не удалось прочитать стандартный ввод: Bad file descriptor\n",
       {},
       {"p.txt"}},
      {{{"p.txt", p}, {"q.txt", kOther}},
       "",
       "\"$IRGA5_BIN\" -o - p.txt q.txt",
       0, "", "\"$IRGA5_BIN\" -o - p.txt; \"$IRGA5_BIN\" -o - q.txt",
       "",
       {},
       {"p.txt", "q.txt"}},
      {{{"p.txt", p}, {"q.txt", kOther}},
       "",
       "\"$IRGA5_BIN\" -o - p.txt missing.txt q.txt",
       1, "", "\"$IRGA5_BIN\" -o - p.txt; \"$IRGA5_BIN\" -o - q.txt",
       "irga5dis: не удалось прочитать исходный файл «missing.txt»: No such file or directory\n",
       {},
       {"p.txt", "q.txt"}},
      {{{"p.txt", p}, {"q.txt", kOther}, {"empty.txt", ""}},
       "",
       "\"$IRGA5_BIN\" -o - p.txt empty.txt q.txt",
       1, "", "\"$IRGA5_BIN\" -o - p.txt; \"$IRGA5_BIN\" -o - q.txt",
       no_code("empty.txt"),
       {},
       {"empty.txt", "p.txt", "q.txt"}},
      {{{"p.txt", p}, {"q.txt", kOther}},
       "",
       "\"$IRGA5_BIN\" -o - q.txt - p.txt <p.txt",
       0, "", "\"$IRGA5_BIN\" -o - q.txt; \"$IRGA5_BIN\" - <p.txt; \"$IRGA5_BIN\" -o - p.txt",
       "",
       {},
       {"p.txt", "q.txt"}},
  };
  for (const Case& c : cases) {
    const std::string label = c.setup + (c.setup.empty() ? "" : "; ") + c.command;
    Scratch s;
    prepare(s, c.files, c.setup);
    const RunResult r = shell(s, c.command);
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.err, c.err) << label;
    if (c.out_like.empty()) {
      EXPECT_EQ(r.out, c.out) << label;
    } else {
      Scratch t;
      prepare(t, c.files, c.setup);
      const RunResult like = shell(t, c.out_like);
      EXPECT_NE(like.out, "") << label;
      EXPECT_EQ(r.out, like.out) << label;
    }
    for (const auto& [name, bytes] : c.written) EXPECT_EQ(s.get(name), bytes) << label << ": " << name;
    // Every FILE that the run was not to write keeps its bytes.
    for (const auto& [name, bytes] : c.files) {
      const bool written = std::any_of(c.written.begin(), c.written.end(),
                                       [&name = name](const auto& w) { return w.first == name; });
      if (!written) {
        EXPECT_EQ(s.get(name), bytes) << label << ": " << name;
      }
    }
    EXPECT_EQ(s.names(), c.names) << label;
  }
}

// The command line reads its source in one pass, taking back the digits of
// a line that turns out not to be a code line; its listing is the bytes the
// dialogue writes through its tmpfile.
TEST(Scripts, OnePassListingIsTheDialogues) {
  std::vector<std::pair<std::string, std::string>> sources;  // what, bytes
  for (const fs::path& dir : {fs::path(IRGA5_SOURCE_DIR "/tests/data"), fs::path(IRGA5_SOURCE_DIR "/examples")})
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) sources.emplace_back(e.path().filename().string(), read_file(e.path()));
  // Over 1 MiB: its listing takes room on the disk ahead, given back at the end.
  sources.emplace_back("250000 groups", generated_program(250000));
  const std::string before = "0600\n0400\n0501\n";
  const std::string after = "0512\n1300\n0005\n";
  // Long lines around the normaliser's hold limit (65,536 bytes) and past
  // what the one-pass route keeps in memory before it spills to a scratch file.
  for (const std::size_t n : {std::size_t{65537}, std::size_t{70000}, std::size_t{200003}}) {
    const std::string digits = generated_program(n / 4 + 1).substr(0, n);
    std::string run;
    for (const char c : digits)
      if (c != '\n') run += c;
    run.resize(n, '7');
    const std::string size = std::to_string(n);
    sources.emplace_back(size + " digits, then a letter", before + run + "x\n" + after);
    sources.emplace_back(size + " digits, then a letter, no line end", before + run + "x");
    sources.emplace_back(size + " digits, a blank, more digits", before + run + " 1\r\n" + after);
    sources.emplace_back(size + " digits", before + run + "\n" + after);
    sources.emplace_back(size + " digits between blanks", before + " \t" + run + " \r\n" + after);
    sources.emplace_back(size + " digits at the end, no line end", before + run);
  }
  int listed = 0;
  for (const auto& [what, bytes] : sources) {
    Scratch s;
    s.put("src.txt", bytes);
    const RunResult r = shell(s, "exec \"$IRGA5_BIN\" src.txt");
    EXPECT_EQ(r.err.empty(), r.status == 0) << what << ": " << r.err;
    const std::string from_command_line = s.get("src.diz");
    fs::remove(s.path("src.diz"));
    ASSERT_EQ(shell(s, "printf 'н\\nsrc.txt\\n' | \"$IRGA5_BIN\" --no-sound >/dev/null").status, 0) << what;
    const std::string from_dialogue = s.get("src.diz");
    if (from_dialogue == header("src.txt") + "Контрольная сумма всех байт:  0\n") {
      // No code group: the command line writes no listing.
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(from_command_line, "") << what;
      continue;
    }
    ++listed;
    EXPECT_EQ(r.status, 0) << what;
    // Nothing after the last checksum line: no room left over.
    const std::size_t last = from_command_line.rfind('\n', from_command_line.size() - 2);
    EXPECT_EQ(from_command_line.compare(last + 1, 33, "Контрольная сумма"), 0) << what;
    EXPECT_EQ(from_command_line.find('\0'), std::string::npos) << what;
    EXPECT_TRUE(from_command_line == from_dialogue)
        << what << ": " << from_command_line.size() << " bytes, the dialogue's " << from_dialogue.size();
  }
  EXPECT_GE(listed, 3 + 1 + 6 * 3);  // the examples, the generated program and the long lines
}

// A listing long enough to be written while the rest is still being read
// and decoded: a write that fails on the way stops the run with one error
// line, and no listing is left.
TEST(Scripts, OnePassWriteFailureOnTheWay) {
  const struct {
    const char* what;
    std::string command;
    std::string err;
  } cases[] = {
      {"file size limit", "ulimit -f 2000; exec \"$IRGA5_BIN\" src.txt",
       "irga5dis: не удалось записать файл листинга «src.diz»: File too large\n"},
      {"standard output full", "exec \"$IRGA5_BIN\" -o - src.txt >/dev/full",
       "irga5dis: не удалось записать стандартный вывод: No space left on device\n"},
      // Over the two megabytes of the scratch files, under the listing's.
      {"views, file size limit", "ulimit -f 4000; exec \"$IRGA5_BIN\" --jumps --xref src.txt",
       "irga5dis: не удалось записать файл листинга «src.diz»: File too large\n"},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.put("src.txt", generated_program(400000));
    const RunResult r = shell(s, c.command);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(s.names(), std::vector<std::string>{"src.txt"}) << c.what;
  }
}

// The reading views from the command line are the views of one walk over
// the digits: from a large file, whose cross-reference is written in many
// pieces; from a pipe; and from a small file.
TEST(Scripts, ViewsFromTheCommandLine) {
  const auto views_of = [](const std::string& text, const disasm::ViewOptions& opts) {
    std::string d;
    for (const char c : text.substr(text.find('\n') + 1))
      if (c != '\n') d += c;
    disasm::BranchCollector collector(opts.origin, opts.jumps);
    EXPECT_TRUE(collector.push(d));
    EXPECT_TRUE(collector.finish());
    disasm::ViewListing view(opts, collector.branches());
    std::string out;
    view.push(d, out);
    view.finish(out);
    return out;
  };
  const std::string large = "generated\n" + generated_program(300000);
  const std::string small = "generated\n" + generated_program(1000);
  ASSERT_GT(large.size(), std::size_t{1} << 20);
  disasm::ViewOptions both;
  both.jumps = both.xref = true;
  disasm::ViewOptions xref_origin;
  xref_origin.xref = true;
  xref_origin.origin = 1000;
  const struct {
    const char* what;
    const std::string& text;
    std::string command;
    disasm::ViewOptions opts;
  } cases[] = {
      {"large file", large, "exec \"$IRGA5_BIN\" --jumps --xref -o out.diz p.txt", both},
      {"pipe", large, "cat p.txt | \"$IRGA5_BIN\" --jumps --xref -o out.diz -", both},
      {"small file", small, "exec \"$IRGA5_BIN\" --xref --origin=1000 -o out.diz p.txt", xref_origin},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.put("p.txt", c.text);
    const RunResult r = shell(s, c.command);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    const std::string listing = s.get("out.diz");
    const std::size_t body = listing.find("\n\n");
    ASSERT_NE(body, std::string::npos) << c.what;
    const std::string expected = views_of(c.text, c.opts);
    EXPECT_TRUE(listing.compare(body + 2, std::string::npos, expected) == 0)
        << c.what << ": " << listing.size() - body - 2 << " bytes, one walk's " << expected.size();
  }

}

// The program runs from start to end on one thread, in every route: the
// system sees no thread started (a clone that shares the address space)
// for a large file, plain and with the views, to standard output, from a
// pipe, and in the dialogue.
TEST(Scripts, NoRouteStartsAThread) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  Scratch s;
  s.put("p.txt", generated_program(300000));
  // The leak check at the exit of an instrumented build runs on a thread
  // of its own, which is the instrument's, not the program's.
  const std::string run =
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
      "strace -f -qq -o trace -e trace=clone,clone3 \"$IRGA5_BIN\" ";
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"plain", run + "p.txt"},
      {"views", run + "--jumps --xref p.txt"},
      {"-o -", run + "--color=always -o - p.txt >/dev/null"},
      {"pipe", "cat p.txt | " + run + "--jumps --origin=7 -o - - >/dev/null"},
      {"dialogue", "printf 'n\\np.txt\\n' | " + run + "--no-sound >/dev/null"},
  };
  for (const auto& c : cases) {
    const RunResult r = shell(s, c.command);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    const std::string trace = s.get("trace");
    EXPECT_EQ(trace.find("CLONE_THREAD"), std::string::npos) << c.what << ":\n" << trace;
  }
}

}  // namespace
}  // namespace irga5::testing
