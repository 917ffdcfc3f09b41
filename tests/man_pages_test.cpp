// The manual pages of each program, docs/irga5dis.1 and docs/irga5asm.1
// (English) and docs/irga5dis.ru.1 and docs/irga5asm.ru.1 (Russian): the
// two pages of a program say the same things, with the same sections and
// subsections in the same order, the same texts of the program quoted in
// bold, the same examples, and the same numbers in their rules; and the
// error lines they list are the lines the program writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

std::vector<std::string> lines_of(const std::string& name) {
  std::ifstream in(std::string(IRGA5_SOURCE_DIR "/docs/") + name);
  if (!in) ADD_FAILURE() << "cannot read docs/" << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The arguments of a request line such as `.RB « "two words" »`: split at
// spaces, a double-quoted argument kept whole ("" inside stands for ").
std::vector<std::string> arguments(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::string arg;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            arg += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          arg += line[i];
        }
      }
    } else {
      while (i < line.size() && line[i] != ' ') arg += line[i++];
    }
    args.push_back(arg);
  }
  return args;
}

std::string request_of(const std::string& line) {
  if (line.empty() || line[0] != '.') return {};
  return line.substr(0, line.find(' '));
}

// The same character written in either of the ways the pages write it.
std::string plain(std::string text) {
  const std::map<std::string, std::string> escapes = {
      {"\\[Fo]", "«"}, {"\\[Fc]", "»"}, {"\\(Fo", "«"}, {"\\(Fc", "»"}, {"\\-", "-"}, {"\\&", ""}};
  for (const auto& [escape, character] : escapes)
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;)
      text.replace(at, escape.size(), character);
  return text;
}

bool has_cyrillic(const std::string& text) {
  // U+0400..U+04FF: UTF-8 lead bytes 0xD0..0xD3.
  for (unsigned char c : text)
    if (c >= 0xD0 && c <= 0xD3) return true;
  return false;
}

bool in_example(const std::string& request, bool& inside) {
  if (request == ".EX") inside = true;
  const bool was = inside;
  if (request == ".EE") inside = false;
  return was;
}

// Section (.SH) and subsection (.SS) headings in order, e.g. "SH NAME".
std::vector<std::string> outline(const std::vector<std::string>& lines) {
  std::vector<std::string> headings;
  for (const std::string& line : lines) {
    const std::string request = request_of(line);
    if (request != ".SH" && request != ".SS") continue;
    std::string title;
    for (const std::string& arg : arguments(line)) title += (title.empty() ? "" : " ") + arg;
    headings.push_back(request.substr(1) + " " + title);
  }
  return headings;
}

// The Russian texts set in bold outside the examples: the program's
// questions, messages, answers and listing words. Italic arguments are
// placeholders (a file name, a reason) and differ between the pages.
std::set<std::string> bold_russian(const std::vector<std::string>& lines) {
  std::set<std::string> texts;
  bool example = false;
  for (const std::string& line : lines) {
    const std::string request = request_of(line);
    if (in_example(request, example)) continue;
    // For each request, the position (0 or 1) of its bold arguments; .B
    // sets all of them in bold.
    int first_bold;
    if (request == ".B" || request == ".BR" || request == ".BI")
      first_bold = 0;
    else if (request == ".RB" || request == ".IB")
      first_bold = 1;
    else
      continue;
    const std::vector<std::string> args = arguments(line);
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (request != ".B" && static_cast<int>(i % 2) != first_bold) continue;
      if (has_cyrillic(args[i])) texts.insert(plain(args[i]));
    }
  }
  return texts;
}

// The lines of every example block (.EX to .EE), blocks in order.
std::vector<std::string> examples(const std::vector<std::string>& lines) {
  std::vector<std::string> text;
  bool example = false;
  for (const std::string& line : lines)
    if (in_example(request_of(line), example)) text.push_back(line);
  return text;
}

// Every number outside comments and examples (0512, 65536, 3.2.2, ...).
std::set<std::string> numbers(const std::vector<std::string>& lines) {
  std::set<std::string> found;
  bool example = false;
  for (const std::string& line : lines) {
    if (line.starts_with(".\\\"") || in_example(request_of(line), example)) continue;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] < '0' || line[i] > '9') {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < line.size() &&
             ((line[end] >= '0' && line[end] <= '9') ||
              (line[end] == '.' && end + 1 < line.size() && line[end + 1] >= '0' && line[end + 1] <= '9')))
        ++end;
      found.insert(line.substr(i, end - i));
      i = end;
    }
  }
  return found;
}

std::string joined(const std::set<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += "\n  " + item;
  return text;
}

// The lines of the page docs/NAME, read once.
const std::vector<std::string>& page(const std::string& name) {
  static std::map<std::string, std::vector<std::string>> pages;
  auto it = pages.find(name);
  if (it == pages.end()) it = pages.emplace(name, lines_of(name)).first;
  return it->second;
}

// The English and the Russian page of one program, and what each pair must
// hold for the comparisons below to have found anything.
struct Pages {
  std::string english, russian;
  std::map<std::string, std::string> english_of;  // each Russian heading, and the English one it stands for
  std::string bold_text;                          // a text of the program in bold on both pages
  std::string number;                             // a number in the rules of both pages
};

const std::vector<Pages>& all_pages() {
  static const std::vector<Pages> pairs = {
      {"irga5dis.1",
       "irga5dis.ru.1",
       {
           {"SH НАЗВАНИЕ", "SH NAME"},
           {"SH СИНТАКСИС", "SH SYNOPSIS"},
           {"SH ОПИСАНИЕ", "SH DESCRIPTION"},
           {"SS Командная строка", "SS Command line"},
           {"SS Редактирование строки", "SS Line editing"},
           {"SS Исходный файл", "SS Source file"},
           {"SS Листинг", "SS Listing"},
           {"SS Звук", "SS Sound"},
           {"SH ПАРАМЕТРЫ", "SH OPTIONS"},
           {"SH КОД ВЫХОДА", "SH EXIT STATUS"},
           {"SH ОКРУЖЕНИЕ", "SH ENVIRONMENT"},
           {"SH ФАЙЛЫ", "SH FILES"},
           {"SH ДИАГНОСТИКА", "SH DIAGNOSTICS"},
           {"SH ПРИМЕРЫ", "SH EXAMPLES"},
           {"SH АВТОР", "SH AUTHOR"},
           {"SH АВТОРСКИЕ ПРАВА", "SH COPYRIGHT"},
           {"SH СМОТРИТЕ ТАКЖЕ", "SH SEE ALSO"},
       },
       "irga5dis: ответ длиннее 65536 байт",
       "65536"},
      {"irga5asm.1",
       "irga5asm.ru.1",
       {
           {"SH НАЗВАНИЕ", "SH NAME"},
           {"SH СИНТАКСИС", "SH SYNOPSIS"},
           {"SH ОПИСАНИЕ", "SH DESCRIPTION"},
           {"SS Язык ассемблера", "SS Source language"},
           {"SS Выбор кодировки", "SS Choice of encoding"},
           {"SS Туда и обратно", "SS Round trip"},
           {"SH ПАРАМЕТРЫ", "SH OPTIONS"},
           {"SH КОД ВЫХОДА", "SH EXIT STATUS"},
           {"SH ОКРУЖЕНИЕ", "SH ENVIRONMENT"},
           {"SH ДИАГНОСТИКА", "SH DIAGNOSTICS"},
           {"SH ПРИМЕРЫ", "SH EXAMPLES"},
           {"SH АВТОР", "SH AUTHOR"},
           {"SH АВТОРСКИЕ ПРАВА", "SH COPYRIGHT"},
           {"SH СМОТРИТЕ ТАКЖЕ", "SH SEE ALSO"},
       },
       "irga5asm: слишком много ошибок, остальные не показаны",
       "4611686018427387904"},
  };
  return pairs;
}

TEST(ManPages, SameSectionsInTheSameOrder) {
  for (const Pages& pages : all_pages()) {
    SCOPED_TRACE(pages.english + " and " + pages.russian);
    std::vector<std::string> translated;
    for (const std::string& heading : outline(page(pages.russian))) {
      const auto it = pages.english_of.find(heading);
      translated.push_back(it == pages.english_of.end() ? "(no English heading known for «" + heading + "»)"
                                                        : it->second);
    }
    EXPECT_EQ(outline(page(pages.english)), translated);
    EXPECT_EQ(outline(page(pages.english)).size(), pages.english_of.size());
  }
}

TEST(ManPages, SameTextsOfTheProgramInBold) {
  for (const Pages& pages : all_pages()) {
    SCOPED_TRACE(pages.english + " and " + pages.russian);
    const std::set<std::string> english = bold_russian(page(pages.english));
    const std::set<std::string> russian = bold_russian(page(pages.russian));
    std::set<std::string> only_english, only_russian;
    for (const std::string& text : english)
      if (!russian.contains(text)) only_english.insert(text);
    for (const std::string& text : russian)
      if (!english.contains(text)) only_russian.insert(text);
    EXPECT_TRUE(only_english.empty()) << "only in the English page:" << joined(only_english);
    EXPECT_TRUE(only_russian.empty()) << "only in the Russian page:" << joined(only_russian);
    // The parsing found the program's texts at all.
    EXPECT_TRUE(russian.contains(pages.bold_text)) << joined(russian);
  }
  EXPECT_TRUE(bold_russian(page("irga5dis.ru.1")).contains("Операция завершена успешно."));
}

TEST(ManPages, SameExamples) {
  for (const Pages& pages : all_pages()) {
    SCOPED_TRACE(pages.english + " and " + pages.russian);
    const std::vector<std::string> english = examples(page(pages.english));
    const std::vector<std::string> russian = examples(page(pages.russian));
    EXPECT_FALSE(russian.empty());
    for (std::size_t i = 0; i < english.size() || i < russian.size(); ++i) {
      const std::string en = i < english.size() ? english[i] : "(none)";
      const std::string ru = i < russian.size() ? russian[i] : "(none)";
      if (en != ru) {
        ADD_FAILURE() << "example line " << i + 1 << " differs:\n  English: " << en << "\n  Russian: " << ru;
        break;
      }
    }
  }
}

TEST(ManPages, SameNumbersInTheRules) {
  for (const Pages& pages : all_pages()) {
    SCOPED_TRACE(pages.english + " and " + pages.russian);
    const std::set<std::string> english = numbers(page(pages.english));
    const std::set<std::string> russian = numbers(page(pages.russian));
    EXPECT_TRUE(russian.contains(pages.number)) << joined(russian);
    EXPECT_EQ(joined(english), joined(russian));
  }
}

// An error line of the DIAGNOSTICS section: the bold request after .TP whose
// text starts with the program's name and a colon, as the page shows it, and
// as a pattern in which each italic argument (a placeholder) stands for any
// text.
struct Message {
  std::string shown;
  std::regex pattern;
};

std::string regex_escaped(const std::string& text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (const char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

std::vector<Message> error_messages(const std::vector<std::string>& lines, const std::string& program) {
  std::vector<Message> messages;
  bool inside = false, after_tp = false;
  for (const std::string& line : lines) {
    const std::string request = request_of(line);
    if (request == ".SH") inside = line.find("DIAGNOSTICS") != std::string::npos ||
                                   line.find("ДИАГНОСТИКА") != std::string::npos;
    if (!inside) continue;
    if (request == ".TP") {
      after_tp = true;
      continue;
    }
    const bool was_after_tp = after_tp;
    after_tp = false;
    if (!was_after_tp || (request != ".B" && request != ".BI")) continue;
    const std::vector<std::string> args = arguments(line);
    std::string shown, pattern;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string text = plain(args[i]);
      // .B: every argument is bold; .BI: bold and italic by turns.
      const bool italic = request == ".BI" && i % 2 == 1;
      shown += italic ? "<" + text + ">" : text;
      pattern += italic ? std::string(".+") : regex_escaped(text);
    }
    if (shown.starts_with(program + ": ")) messages.push_back({shown, std::regex(pattern)});
  }
  return messages;
}

// The program's error lines as the pages list them: each line it writes in
// the runs below is one of a page's lines, and each line of a page is
// written by one of the runs, but for the few that no run here can bring
// about.
TEST(ManPages, ErrorLinesAreTheProgramsOwn) {
  const std::vector<std::string> commands = {
      "\"$IRGA5_BIN\" nope.txt",
      "\"$IRGA5_BIN\" -o - p.txt >/dev/full",
      "printf 'n\\n' | \"$IRGA5_BIN\" --no-sound >/dev/null",
      "head -c 70000 /dev/zero | tr '\\0' a | \"$IRGA5_BIN\" --no-sound >/dev/null",
      "\"$IRGA5_BIN\" --no-sound <. >/dev/null",
      "cp p.txt p.diz && \"$IRGA5_BIN\" p.diz",
      "\"$IRGA5_BIN\" -o - p.txt 1<>p.txt",
      "TMPDIR=/nonexistent \"$IRGA5_BIN\" --xref p.txt",
      "SOURCE_DATE_EPOCH=yesterday \"$IRGA5_BIN\" p.txt",
      "\"$IRGA5_BIN\" --bogus",
      "\"$IRGA5_BIN\" p.txt -o",
      "\"$IRGA5_BIN\" --no-sound=yes",
      "\"$IRGA5_BIN\" --jumps",
      "\"$IRGA5_BIN\" -o x.lst p.txt p.txt",
      "\"$IRGA5_BIN\" -o '' p.txt",
      "\"$IRGA5_BIN\" --jumps=wide p.txt",
      "\"$IRGA5_BIN\" --color=sometimes p.txt",
      "\"$IRGA5_BIN\" --origin=-1 p.txt",
      "printf '4 loop\\nfour done\\n' >p.sym && \"$IRGA5_BIN\" --asm --symbols=p.sym p.txt",
      "\"$IRGA5_BIN\" --asm --xref p.txt",
      "printf '4 loop\\n' >p.sym && \"$IRGA5_BIN\" --symbols=p.sym p.txt",
  };
  // Lines of the pages that no run here brings about: a file changed by
  // another program in the instant it is read, a /tmp that fails, memory
  // that runs out before the first listing (tests/memory_test.cpp).
  const std::vector<std::string> not_brought_about = {
      "другая программа изменила промежуточный файл",
      "другая программа изменила исходный файл",
      "(TMPDIR не задан)",
  };
  const std::string bare_out_of_memory = "irga5dis: не хватает памяти";
  std::vector<std::string> written;
  for (const std::string& command : commands) {
    Scratch s;
    s.put("p.txt", kProg);
    const RunResult r = s.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec /bin/sh -c " + quote(command));
    EXPECT_NE(r.err, "") << command;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) written.push_back(line);
  }
  // The listing of a FILE the memory ran out for: under a limit that lets
  // the program start but not take the reading views' room.
  // AddressSanitizer maps its shadow memory first, beyond any such limit.
#if defined(__SANITIZE_ADDRESS__)
  const bool memory_line_sought = false;
#else
  const bool memory_line_sought = std::system("command -v prlimit >/dev/null 2>&1") == 0;
#endif
  if (memory_line_sought) {
    Scratch s;
    s.put("p.txt", kProg);
    for (std::uint64_t kib = 16384; kib < 256 * 1024; kib += 1024) {
      const std::string limit = "prlimit --as=" + std::to_string(kib * 1024) + " \"$IRGA5_BIN\" ";
      if (s.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec /bin/sh -c " + quote(limit + "--version >/dev/null"))
              .status != 0)
        continue;
      const RunResult r =
          s.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec /bin/sh -c " + quote(limit + "--jumps --xref p.txt"));
      if (r.status == 1 && r.err.find("для листинга файла") != std::string::npos) {
        written.push_back(r.err.substr(0, r.err.find('\n')));
      }
      break;
    }
  }
  for (const char* name : {"irga5dis.1", "irga5dis.ru.1"}) {
    const std::vector<Message> messages = error_messages(page(name), "irga5dis");
    ASSERT_GT(messages.size(), 10u);
    for (const std::string& line : written) {
      bool listed = false;
      for (const Message& m : messages) listed = listed || std::regex_match(line, m.pattern);
      EXPECT_TRUE(listed) << "not in " << name << ": " << line;
    }
    for (const Message& m : messages) {
      bool exempt = m.shown == bare_out_of_memory ||
                    (!memory_line_sought && m.shown.starts_with(bare_out_of_memory));
      for (const std::string& e : not_brought_about) exempt = exempt || m.shown.find(e) != std::string::npos;
      bool seen = false;
      for (const std::string& line : written) seen = seen || std::regex_match(line, m.pattern);
      EXPECT_TRUE(seen || exempt) << "no run writes: " << m.shown;
    }
  }
}

// The sample source the pages show as `cat loop.asm`, and the one
// docs/assembler.md shows, are examples/loop.asm as it is installed.
TEST(ManPages, LoopSourceShownIsTheSampleFile) {
  const std::string file = read_file(IRGA5_SOURCE_DIR "/examples/loop.asm");
  for (const char* name : {"irga5asm.1", "irga5asm.ru.1"}) {
    std::string shown;
    bool inside = false, found = false;
    for (const std::string& line : examples(page(name))) {
      if (line.starts_with("$ ")) inside = line == "$ \\fBcat loop.asm\\fP";
      else if (inside) shown += plain(line) + "\n";
      found = found || inside;
    }
    EXPECT_TRUE(found) << name << " shows no `cat loop.asm`";
    EXPECT_EQ(shown, file) << name;
  }
  const std::string markdown = read_file(IRGA5_SOURCE_DIR "/docs/assembler.md");
  EXPECT_NE(markdown.find("```\n" + file + "```\n"), std::string::npos) << "docs/assembler.md shows another loop.asm";
}

// The same for irga5asm: its error lines, of the source and of the command
// line, as both its pages list them. Each command runs in a directory that
// holds the assembler source loop.asm.
TEST(ManPages, AssemblerErrorLinesAreTheProgramsOwn) {
  // Sources with one fault each, fed on standard input; then the faults of
  // files and of the command line.
  const std::vector<std::string> sources = {
      "ADX X,Y",          "QQQQQQ",         "MOV X,Q",        "CLR R16",
      "CLR R5",           "BBIS 9,@R05 4",  "BBIC 09,@R05 4", "JMM 0516",
      "a:\\na:\\nEND",   "BR nowhere",     "END\\nORG 5",   "ORG 1\\nORG 2",
      "ORG 11\\nBR 400", "BR far\\nORG 400\\nfar: END", "DB 12345", "DB 05\\nEND",
      "DB 05",            "ORG x",
  };
  std::vector<std::string> commands;
  for (const std::string& source : sources) commands.push_back("printf '" + source + "\\n' | \"$ASM\" -");
  for (const char* command : {
           "yes ADX | head -n 60 | \"$ASM\" -",
           "\"$ASM\" nope.asm",
           "\"$ASM\" loop.asm >/dev/full",
           "\"$ASM\" -o . loop.asm",
           "\"$ASM\" -o loop.asm loop.asm",
           "\"$ASM\" loop.asm 1<>loop.asm",
           "\"$ASM\" --bogus loop.asm",
           "\"$ASM\" loop.asm -o",
           "\"$ASM\" --help=yes",
           "\"$ASM\" -o '' loop.asm",
           "\"$ASM\"",
           "\"$ASM\" loop.asm loop.asm",
           "\"$ASM\" --symbols=- loop.asm",
           "\"$ASM\" -o x.txt --symbols=x.txt loop.asm",
       })
    commands.push_back(command);
  std::vector<std::string> written;
  for (const std::string& command : commands) {
    Scratch s;
    s.put("loop.asm", read_file(IRGA5_SOURCE_DIR "/examples/loop.asm"));
    const RunResult r = s.run("", "C.UTF-8", "ASM=" + quote(IRGA5_ASM_BINARY) + "; export ASM;", "/usr/bin:/bin",
                              "exec /bin/sh -c " + quote(command));
    EXPECT_NE(r.status, 0) << command;
    EXPECT_NE(r.err, "") << command;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) written.push_back(line);
  }
  for (const char* name : {"irga5asm.1", "irga5asm.ru.1"}) {
    const std::vector<Message> messages = error_messages(page(name), "irga5asm");
    ASSERT_GT(messages.size(), 20u);
    for (const std::string& line : written) {
      bool listed = false;
      for (const Message& m : messages) listed = listed || std::regex_match(line, m.pattern);
      EXPECT_TRUE(listed) << "not in " << name << ": " << line;
    }
    for (const Message& m : messages) {
      bool seen = false;
      for (const std::string& line : written) seen = seen || std::regex_match(line, m.pattern);
      EXPECT_TRUE(seen) << "no run writes: " << m.shown;
    }
  }
}

}  // namespace
}  // namespace irga5::testing
