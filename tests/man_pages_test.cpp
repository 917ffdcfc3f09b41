// The two manual pages, docs/irga5dis.1 (English) and docs/irga5dis.ru.1
// (Russian), say the same things: the same sections and subsections in the
// same order, the same texts of the program quoted in bold, the same
// examples, and the same numbers in their rules.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

const std::vector<std::string>& english_page() {
  static const std::vector<std::string> lines = lines_of("irga5dis.1");
  return lines;
}
const std::vector<std::string>& russian_page() {
  static const std::vector<std::string> lines = lines_of("irga5dis.ru.1");
  return lines;
}

TEST(ManPages, SameSectionsInTheSameOrder) {
  // Each Russian heading, and the English heading it stands for.
  const std::map<std::string, std::string> english_of = {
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
  };
  std::vector<std::string> translated;
  for (const std::string& heading : outline(russian_page())) {
    const auto it = english_of.find(heading);
    translated.push_back(it == english_of.end() ? "(no English heading known for «" + heading + "»)" : it->second);
  }
  EXPECT_EQ(outline(english_page()), translated);
  EXPECT_EQ(outline(english_page()).size(), english_of.size());
}

TEST(ManPages, SameTextsOfTheProgramInBold) {
  const std::set<std::string> english = bold_russian(english_page());
  const std::set<std::string> russian = bold_russian(russian_page());
  std::set<std::string> only_english, only_russian;
  for (const std::string& text : english)
    if (!russian.contains(text)) only_english.insert(text);
  for (const std::string& text : russian)
    if (!english.contains(text)) only_russian.insert(text);
  EXPECT_TRUE(only_english.empty()) << "only in the English page:" << joined(only_english);
  EXPECT_TRUE(only_russian.empty()) << "only in the Russian page:" << joined(only_russian);
  // The parsing found the program's texts at all.
  EXPECT_TRUE(russian.contains("Операция завершена успешно.")) << joined(russian);
  EXPECT_TRUE(russian.contains("irga5dis: ответ длиннее 65536 байт")) << joined(russian);
}

TEST(ManPages, SameExamples) {
  const std::vector<std::string> english = examples(english_page());
  const std::vector<std::string> russian = examples(russian_page());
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

TEST(ManPages, SameNumbersInTheRules) {
  const std::set<std::string> english = numbers(english_page());
  const std::set<std::string> russian = numbers(russian_page());
  EXPECT_TRUE(russian.contains("65536")) << joined(russian);
  EXPECT_EQ(joined(english), joined(russian));
}

}  // namespace
}  // namespace irga5::testing
