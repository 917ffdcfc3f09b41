#include "console/usage.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "config.h"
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

constexpr std::string_view kVersion =
    "irga5dis " IRGA5_VERSION "\n"
    "Copyright (C) 2026 The irga5dis developers\n"
    "Лицензия MIT: программу можно использовать, изменять и распространять\n"
    "свободно; она поставляется без каких-либо гарантий.\n";

// Writes all of `bytes` to `fd`; returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes the text to standard output; a failure is reported on standard
// error as the dialogue reports it, with exit status 1.
int print(const text::Codec& codec, std::string_view bytes) {
  const int err = write_all(STDOUT_FILENO, bytes);
  if (err == 0) return 0;
  std::string msg = codec.encode("irga5dis: не удалось записать стандартный вывод: ");
  msg += std::strerror(err);  // already in the locale's encoding
  msg += '\n';
  write_all(STDERR_FILENO, msg);
  return 1;
}

}  // namespace

int command_line(int argc, char** argv) {
  const text::Codec& codec = text::locale_codec();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--help" && arg != "--version") {
      write_all(STDERR_FILENO, codec.encode("irga5dis: аргументы не принимаются; см. irga5dis --help\n"));
      return 2;
    }
  }
  // The first of the two wins, as with GNU programs.
  if (std::string_view(argv[1]) == "--version") return print(codec, codec.encode(kVersion));
  std::string text = codec.encode(kUsage);
  text += doc_pages_dir();  // a file name: its bytes as they are
  text += codec.encode("\nСправочная страница: man irga5dis\n");
  return print(codec, text);
}

}  // namespace irga5::console
