// irga5asm and irga5dis --asm from the shell, as scripts run them: what
// is written where, what an error leaves behind, and the way back from a
// program to its own code groups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

const std::string kLoop = "start: JSM 0000\nloop: ADD X,Y\nBR loop\nEND\n";
const std::string kLoopProgram = "0000\n0600\n1402\n0002\n0512\n";

// Runs a shell command line in the scratch directory, with irga5asm as
// $ASM and irga5dis as $DIS.
RunResult shell(const Scratch& s, const std::string& command, const std::string& locale = "C.UTF-8",
                const std::string& input = "") {
  return s.run(input, locale, "ASM=" + quote(IRGA5_ASM_BINARY) + "; DIS=" + quote(IRGA5_BINARY) + "; export ASM DIS;",
               "/usr/bin:/bin", "exec /bin/sh -c " + quote(command));
}

TEST(AsmCommandLine, WhatIsWrittenWhere) {
  struct Case {
    const char* label;
    std::string command;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> names;  // in the directory afterwards
    const char* file = nullptr;      // a file and its text afterwards
    std::string text = {};
  };
  const std::string bad_line = "irga5asm: bad.asm:2:1: ошибка: неизвестная команда «QQQQ»\n";
  const Case cases[] = {
      {"to standard output", "\"$ASM\" loop.asm", 0, kLoopProgram, "", {"loop.asm"}},
      {"standard input, -o -", "\"$ASM\" -o - - < loop.asm", 0, kLoopProgram, "", {"loop.asm"}},
      {"-o a file, replaced whole", "echo old old old old old old old > out.txt && \"$ASM\" -o out.txt loop.asm", 0,
       "", "", {"loop.asm", "out.txt"}, "out.txt", kLoopProgram},
      {"--symbols", "\"$ASM\" --symbols=l.sym -o out.txt loop.asm", 0, "", "", {"l.sym", "loop.asm", "out.txt"},
       "l.sym", "0 start\n1 loop\n"},
      {"an error: nothing written, the old file kept",
       "echo old > out.txt && \"$ASM\" -o out.txt --symbols=l.sym bad.asm", 1, "", bad_line,
       {"bad.asm", "l.sym", "loop.asm", "out.txt"}, "out.txt", "old\n"},
      {"an error on standard input is told as -", "\"$ASM\" - < bad.asm", 1, "",
       "irga5asm: -:2:1: ошибка: неизвестная команда «QQQQ»\n", {"bad.asm", "loop.asm"}},
      {"-o onto its own source", "\"$ASM\" -o loop.asm loop.asm", 1, "",
       "irga5asm: выходной файл «loop.asm» совпадает с исходным файлом «loop.asm»\n", {"loop.asm"}, "loop.asm", kLoop},
      {"-o a directory", "mkdir d && \"$ASM\" -o d loop.asm", 1, "",
       "irga5asm: не удалось записать выходной файл «d»: это каталог\n", {"d", "loop.asm"}},
      {"--symbols onto a full device", "\"$ASM\" --symbols=/dev/full -o out.txt loop.asm", 1, "",
       "irga5asm: не удалось записать файл меток «/dev/full»: No space left on device\n", {"loop.asm"}},
      {"no source", "\"$ASM\"", 2, "", "irga5asm: нужен исходный файл (- для стандартного ввода); см. irga5asm --help\n",
       {"loop.asm"}},
      {"two sources", "\"$ASM\" loop.asm loop.asm", 2, "",
       "irga5asm: исходный файл может быть только один; см. irga5asm --help\n", {"loop.asm"}},
      {"an unknown option", "\"$ASM\" --jumps loop.asm", 2, "",
       "irga5asm: неизвестная опция «--jumps»; см. irga5asm --help\n", {"loop.asm"}},
      {"a missing source", "\"$ASM\" none.asm", 1, "",
       "irga5asm: не удалось прочитать исходный файл «none.asm»: No such file or directory\n", {"loop.asm"}},
      // A byte order mark at the start, as some editors write UTF-8, is
      // passed over, in one read or a byte at a time; elsewhere, or a part
      // of one, is text.
      {"a byte order mark", "{ printf '\\357\\273\\277'; cat loop.asm; } > bom.asm && \"$ASM\" bom.asm", 0,
       kLoopProgram, "", {"bom.asm", "loop.asm"}},
      {"a byte order mark a byte at a time",
       "{ printf '\\357'; /bin/sleep 0.1; printf '\\273'; /bin/sleep 0.1; printf '\\277'; cat loop.asm; } | \"$ASM\" -", 0,
       kLoopProgram, "", {"loop.asm"}},
      {"a part of one", "printf '\\357\\273END\\n' | \"$ASM\" -", 1, "",
       "irga5asm: -:1:1: ошибка: неизвестная команда «\\udcef\\udcbbEND»; может быть, END?\n", {"loop.asm"}},
      {"a part of one, then the end", "printf '\\357\\273' | \"$ASM\" -", 1, "",
       "irga5asm: -:1:1: ошибка: неизвестная команда «\\udcef\\udcbb»\n", {"loop.asm"}},
      {"one on the second line", "printf 'END\\n\\357\\273\\277END\\n' | \"$ASM\" -", 1, "",
       "irga5asm: -:2:1: ошибка: неизвестная команда «\\ufeffEND»\n", {"loop.asm"}},
      // A closed standard stream is neither an empty source nor a place
      // that takes the program.
      {"standard input closed", "\"$ASM\" - <&-", 1, "",
       "irga5asm: не удалось прочитать стандартный ввод: Bad file descriptor\n", {"loop.asm"}},
      {"standard output closed", "\"$ASM\" loop.asm >&-", 1, "",
       "irga5asm: не удалось записать стандартный вывод: Bad file descriptor\n", {"loop.asm"}},
      {"the labels to standard output, closed", "\"$ASM\" --symbols=- -o out.txt loop.asm >&-", 1, "",
       "irga5asm: не удалось записать стандартный вывод: Bad file descriptor\n", {"loop.asm"}},
      {"standard output closed, the program to a file", "\"$ASM\" -o out.txt loop.asm >&-", 0, "", "",
       {"loop.asm", "out.txt"}, "out.txt", kLoopProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch s;
    s.put("loop.asm", kLoop);
    if (c.command.find("bad.asm") != std::string::npos) s.put("bad.asm", "END\nQQQQ\n");
    if (c.names.size() > 1 && c.names[1] == "l.sym" && c.status != 0) s.put("l.sym", "9 old\n");
    const RunResult r = shell(s, c.command);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(s.names(), c.names);
    if (c.file != nullptr) {
      EXPECT_EQ(s.get(c.file), c.text);
    }
  }
}

// Lines end in "\n", "\r\n" or "\r", in a source long enough to be read
// in many pieces, so that line ends fall on every boundary between them.
TEST(AsmCommandLine, LineEndsAcrossTheReadsOfALongSource) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::quote(end));
    std::string source = "ORG 0" + end, program;
    for (int i = 0; i < 40000; ++i) {
      source += std::string(i % 3 == 0 ? "ADD X,Y" : i % 3 == 1 ? "  add   x,y ; a comment" : "\tEND") + end;
      program += i % 3 == 2 ? "0512\n" : "0600\n";
    }
    source += "ADD X,Y";  // no line end after the last line
    program += "0600\n";
    Scratch s;
    s.put("long.asm", source);
    const RunResult r = shell(s, "\"$ASM\" -o out.txt long.asm");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.get("out.txt"), program);
  }
}

// The way back, through the programs as a shell runs them: the source
// irga5dis --asm writes assembles into the program's own code groups.
TEST(AsmCommandLine, RoundTripThroughBothPrograms) {
  struct Case {
    const char* label;
    std::string command;
    std::string locale = "C.UTF-8";
  };
  const Case cases[] = {
      {"a pipe", "\"$DIS\" --asm -o - prog.txt | \"$ASM\" - > back.txt"},
      {"with ORG", "\"$DIS\" --asm --origin=4000 -o - prog.txt | \"$ASM\" -o back.txt -"},
      {"NAME.asm beside the program", "\"$DIS\" --asm prog.txt && \"$ASM\" -o back.txt prog.asm"},
      {"KOI8-R", "\"$DIS\" --asm prog.txt && \"$ASM\" -o back.txt prog.asm", "ru_RU.KOI8-R"},
      {"names kept through a symbol file",
       "\"$ASM\" --symbols=p.sym -o /dev/null named.asm && \"$DIS\" --asm --symbols=p.sym -o - prog.txt > again.asm"
       " && grep -q '^top:' again.asm && \"$ASM\" -o back.txt again.asm"},
      // As an editor saves it: a byte order mark first, "\r\n" at the ends.
      {"a symbol file saved by an editor",
       "printf '\\357\\273\\2770 top\\r\\n' > p.sym && \"$DIS\" --asm --symbols=p.sym -o - prog.txt > again.asm"
       " && grep -q '^top:' again.asm && \"$ASM\" -o back.txt again.asm"},
  };
  const std::string program = generated_program(3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch s;
    s.put("prog.txt", program);
    s.put("named.asm", "top: JSM 0000\n");
    const RunResult r = shell(s, c.command, c.locale);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(s.get("back.txt"), program);
  }
}

// --asm and --symbols are options of a run with FILEs, and --asm makes no
// listing with views.
TEST(AsmCommandLine, DisassemblerOptions) {
  struct Case {
    std::string command;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"\"$DIS\" --asm", 2, "irga5dis: опции «--asm» нужен хотя бы один ФАЙЛ; см. irga5dis --help\n"},
      {"\"$DIS\" --asm --jumps prog.txt", 2,
       "irga5dis: опция --asm не сочетается с --jumps, --xref и --color; см. irga5dis --help\n"},
      {"\"$DIS\" --symbols=p.sym prog.txt", 2,
       "irga5dis: опции --symbols нужна --asm, --jumps или --xref; см. irga5dis --help\n"},
      {"printf '10 a\\nx\\n' > p.sym && \"$DIS\" --asm --symbols=p.sym prog.txt", 1,
       "irga5dis: p.sym:2: ошибка: нужна строка АДРЕС ИМЯ\n"},
      {"\"$DIS\" --asm --symbols=none.sym prog.txt", 1,
       "irga5dis: не удалось прочитать файл меток «none.sym»: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Scratch s;
    s.put("prog.txt", kProg);
    const RunResult r = shell(s, c.command);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(s.path("prog.asm")));
  }
}

}  // namespace
}  // namespace irga5::testing
