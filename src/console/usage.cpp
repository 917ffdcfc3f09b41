/*
 * Checks the whole command line first, then prints the one text that its first argument selects.
 * An argument other than the two known ones, wherever it stands, ends the call with 2 before any
 * answer is printed. A failed write of the answer turns the status into 1.
 */
#include "console/usage.h"

#include <string>
#include <string_view>

#include "config.h"
#include "console/console.h"
#include "console/doc_pages.h"
#include "text/codec.h"

namespace irga5::console {
namespace {

// Only ASCII punctuation here: the texts must read the same in an 8-bit
// locale, where « » and the dash have no code.
constexpr std::string_view kUsage =
    "Использование: irga5dis\n"
    "               irga5dis --help\n"
    "               irga5dis --version\n"
    "\n"
    "Дизассемблер программ ЭВМ Ирга-5 в формате имитатора Ортикса: по одной\n"
    "кодовой группе из четырёх десятичных цифр на строку.\n"
    "\n"
    "Программа запускается без аргументов и задаёт на консоли два вопроса,\n"
    "ответ на каждый - одна строка стандартного ввода:\n"
    "  показать ли инструкцию (Д, д, Y или y - показать, иначе нет);\n"
    "  имя исходного файла (в текущем каталоге или путь к нему).\n"
    "\n"
    "Она пишет два файла, заменяя прежние без вопроса:\n"
    "  ИМЯ.diz  листинг: введённое имя до первой точки и .diz\n"
    "           (prog.txt - prog.diz, dir/prog.txt - dir/prog.diz);\n"
    "  tmpfile  цифровая строка программы, всегда в текущем каталоге.\n"
    "\n"
    "  --help     показать эту справку и выйти\n"
    "  --version  показать версию и выйти\n"
    "\n"
    "Документация (simulator.md, formats.md, disassembler.md): ";

// IRGA5_VERSION has to be a string literal, since it is joined with its neighbours at compile
// time.
constexpr std::string_view kVersion =
    "irga5dis " IRGA5_VERSION "\n"
    "Copyright (C) 2026 The irga5dis developers\n"
    "Лицензия MIT: программу можно использовать, изменять и распространять\n"
    "свободно; она поставляется без каких-либо гарантий.\n";

}  // namespace

int command_line(int argc, char** argv) {
  Console con(text::locale_codec());
  // The caller must pass at least one argument: with argc of 1 this loop would refuse nothing and
  // argv[1] below would be null. "--version --help" gets through and prints the version; "--help
  // x" returns 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--help" && arg != "--version") {
      con.error("аргументы не принимаются; см. irga5dis --help");
      return 2;
    }
  }
  // The first of the two wins, as with GNU programs.
  if (std::string_view(argv[1]) == "--version") {
    con.text(kVersion);
  } else {
    // kUsage ends with a colon and a blank, so the directory has to follow at once, and the next
    // text begins with the line break that closes that line.
    con.text(kUsage);
    con.raw(doc_pages_dir());  // a file name: its bytes as they are
    con.text("\nСправочная страница: man irga5dis\n");
  }
  con.flush();
  if (const int err = con.output_error()) {
    con.report({io::IoFailure::Op::write, io::IoFailure::Object::standard_output, {}, err});
    return 1;
  }
  return 0;
}

}  // namespace irga5::console
