#include "console/command_line.h"

#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "console/console.h"
#include "console/doc_pages.h"
#include "console/header_date.h"
#include "console/listing_job.h"
#include "console/run.h"
#include "console/view_job.h"
#include "io/fatal_signals.h"
#include "text/codec.h"

namespace irga5::console {
namespace {

using F = io::IoFailure;

// Only ASCII punctuation here: the texts must read the same in an 8-bit
// locale, where « » and the dash have no code.
constexpr std::string_view kUsage =
    "Использование: irga5dis [--no-sound]\n"
    "               irga5dis [ОПЦИЯ]... ФАЙЛ...\n"
    "\n"
    "Дизассемблер программ ЭВМ Ирга-5 в формате имитатора Ортикса: по одной\n"
    "кодовой группе из четырёх десятичных цифр на строку.\n"
    "\n"
    "Без файлов программа задаёт на консоли два вопроса, ответ на каждый -\n"
    "одна строка стандартного ввода:\n"
    "  показать ли инструкцию (Д, д, Y или y - показать, иначе нет);\n"
    "  имя исходного файла (в текущем каталоге или путь к нему).\n"
    "Она пишет два файла, заменяя прежние без вопроса:\n"
    "  ИМЯ.diz  листинг рядом с исходным файлом: имя файла до первой точки\n"
    "           и .diz (prog.txt - prog.diz, dir/prog.old.txt - dir/prog.diz);\n"
    "  tmpfile  цифровая строка программы, всегда в текущем каталоге.\n"
    "\n"
    "С файлами программа ни о чём не спрашивает: она пишет листинг каждого\n"
    "ФАЙЛА под тем же именем рядом с ним, без звука и без tmpfile, и молчит,\n"
    "если всё удалось. ФАЙЛ - читает стандартный ввод и пишет листинг\n"
    "в стандартный вывод.\n"
    "\n"
    "  -o, --output=ФАЙЛ  записать листинг единственного ФАЙЛА в этот файл\n"
    "                     (- - в стандартный вывод)\n"
    "      --jumps[=ascii]  поле стрелок слева от строк: от каждого перехода\n"
    "                     к его цели; ascii - только символы ASCII\n"
    "      --xref         после контрольных сумм - перекрёстные ссылки:\n"
    "                     адреса переходов и откуда на них переходят\n"
    "                     (с --jumps или --xref переход мимо команды\n"
    "                     отмечается в конце его строки)\n"
    "      --color[=КОГДА]  цвета: auto (по умолчанию; только на терминал,\n"
    "                     не при TERM=dumb и непустой NO_COLOR), always, never\n"
    "      --origin=N     базовый адрес: все адреса листинга больше на N\n"
    "      --no-sound     вести диалог без звуковых сигналов\n"
    "      --help         показать эту справку и выйти\n"
    "      --version      показать версию и выйти\n"
    "\n"
    "Дата в заголовке листинга - сегодняшняя; если задана переменная\n"
    "SOURCE_DATE_EPOCH (секунды от 01.01.1970), то этот день по UTC.\n"
    "\n"
    "Код возврата: 0 - все листинги записаны (в диалоге также, если файла\n"
    "с введённым именем нет); 1 - хотя бы один не записан (причина - строкой\n"
    "в стандартном потоке ошибок); 2 - ошибка в командной строке.\n"
    "\n"
    "Примеры:\n"
    "  irga5dis                      диалог\n"
    "  irga5dis prog.txt demo.txt    листинги prog.diz и demo.diz\n"
    "  irga5dis -o - prog.txt        листинг в стандартный вывод\n"
    "  ls *.txt | xargs -P 4 -n 1 irga5dis\n"
    "\n"
    "Документация (simulator.md, formats.md, disassembler.md): ";

constexpr std::string_view kVersion =
    "irga5dis " IRGA5_VERSION "\n"
    "Copyright (C) 2026 The irga5dis developers\n"
    "Лицензия MIT: программу можно использовать, изменять и распространять\n"
    "свободно; она поставляется без каких-либо гарантий.\n";

enum Option { kNoSoundOption = 256, kHelpOption, kVersionOption, kJumpsOption, kXrefOption, kColorOption, kOriginOption };

constexpr struct option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"no-sound", no_argument, nullptr, kNoSoundOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"jumps", optional_argument, nullptr, kJumpsOption},
    {"xref", no_argument, nullptr, kXrefOption},
    {"color", optional_argument, nullptr, kColorOption},
    {"origin", required_argument, nullptr, kOriginOption},
    {nullptr, 0, nullptr, 0},
};

struct Options {
  bool sound = true;
  bool has_output = false;
  std::string output;  // "-": standard output
  std::vector<std::string> files;
  // The reading views; none of them: the plain listing.
  disasm::ViewOptions views;
  enum class Colour { never, automatic, always } colour = Colour::never;
  bool jumps_ascii = false;  // --jumps=ascii
  bool views_asked = false;
};

// True when `text` is a non-negative decimal integer that fits; its value
// in `value`.
bool parse_origin(const char* text, std::uint64_t& value) {
  const std::string_view s(text);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Far below the top, so that no address of the listing wraps.
  return ec == std::errc() && end == s.data() + s.size() && value <= (std::uint64_t{1} << 62);
}

// --color=auto: colours on a terminal that shows them, unless NO_COLOR.
bool colour_wanted(Options::Colour when, bool to_standard_output) {
  if (when != Options::Colour::automatic) return when == Options::Colour::always;
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr || std::string_view(term) == "dumb") return false;
  return to_standard_output && isatty(STDOUT_FILENO) == 1;
}

// Prints text on standard output. Returns the exit status.
int answer(Console& con, std::string_view text, bool with_docs) {
  con.text(text);
  if (with_docs) {
    con.raw(doc_pages_dir());  // a file name: its bytes as they are
    con.text("\nСправочная страница: ");
    con.raw(man_page_command());
    con.text("\n");
  }
  con.flush();
  if (const int err = con.output_error()) {
    con.report({F::Op::write, F::Object::standard_output, {}, err});
    return 1;
  }
  return 0;
}

// A command line the program cannot use: one line naming the problem.
int usage_error(Console& con, const std::string& problem) {
  con.error(problem + "; см. irga5dis --help");
  return 2;
}

// The option as the user wrote it, for a message: a long one without its
// "=value", a short one as "-" and its letter (it may stand in a cluster).
std::string option_name(const std::string& arg) {
  if (arg.starts_with("--")) return arg.substr(0, arg.find('='));
  std::string name = "-";
  name += static_cast<char>(optopt);
  return name;
}

// Reads the options into `opts`. Returns -1 to go on, or the exit status
// when the run ends here (--help, --version, a usage error).
int parse(int argc, char** argv, Console& con, Options& opts) {
  opterr = 0;  // the problems are told in the program's own words
  optind = 1;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:", kOptions, nullptr);
    if (c == -1) break;
    // The argument getopt has just looked at: a long option is all of one.
    const std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'o':
        opts.has_output = true;
        opts.output = optarg;
        break;
      case kNoSoundOption:
        opts.sound = false;
        break;
      case kJumpsOption:
        if (optarg != nullptr && std::string_view(optarg) != "ascii")
          return usage_error(con, "неверное значение опции --jumps: " + con.quote(optarg) + " (можно ascii)");
        opts.views.jumps = opts.views_asked = true;
        opts.jumps_ascii = optarg != nullptr;
        break;
      case kXrefOption:
        opts.views.xref = opts.views_asked = true;
        break;
      case kColorOption: {
        const std::string_view when = optarg != nullptr ? optarg : "auto";
        if (when == "auto") opts.colour = Options::Colour::automatic;
        else if (when == "always") opts.colour = Options::Colour::always;
        else if (when == "never") opts.colour = Options::Colour::never;
        else return usage_error(con, "неверное значение опции --color: " + con.quote(when) + " (можно auto, always, never)");
        opts.views_asked = true;
        break;
      }
      case kOriginOption:
        if (!parse_origin(optarg, opts.views.origin))
          return usage_error(con, "неверное значение опции --origin: " + con.quote(optarg) +
                                      " (нужно целое неотрицательное десятичное число)");
        opts.views_asked = true;
        break;
      case kHelpOption:
        return answer(con, kUsage, true);
      case kVersionOption:
        return answer(con, kVersion, false);
      case ':':
        return usage_error(con, "опции " + con.quote(option_name(arg)) + " нужен аргумент");
      default:
        if (arg.starts_with("--") && optopt != 0)
          return usage_error(con, "опции " + con.quote(option_name(arg)) + " не нужен аргумент");
        return usage_error(con, "неизвестная опция " + con.quote(option_name(arg)));
    }
  }
  for (int i = optind; i < argc; ++i) opts.files.emplace_back(argv[i]);
  if (opts.has_output && opts.files.size() != 1)
    return usage_error(con, "опция -o годится только для одного ФАЙЛА");
  return -1;
}

// The listing of one FILE. Returns false, with the reason on standard
// error, when it was not made.
bool list_file(Console& con, const Options& opts, const std::string& file, bool output_closed) {
  const bool from_stdin = file == "-";
  std::string listing = opts.has_output ? opts.output : from_stdin ? "-" : listing_name(file);
  if (listing == "-") listing.clear();  // standard output
  if (listing.empty() && output_closed) {
    con.report({F::Op::write, F::Object::standard_output, {}, EBADF});
    return false;
  }
  io::Reader source;
  if (from_stdin) {
    source.open_standard_input();
  } else if (int err = source.open(file.c_str())) {
    con.report({F::Op::read, F::Object::source, file, err});
    return false;
  }
  struct stat src {};
  if (!listing.empty() && fstat(source.fd(), &src) == 0 && is_own_source(listing, src)) {
    con.error("файл листинга совпадает с исходным файлом", listing);
    return false;
  }
  if (opts.views_asked) {
    ViewJob job{opts.views};
    job.views.ascii = opts.jumps_ascii || !con.codec().utf8();
    job.views.color = colour_wanted(opts.colour, listing.empty());
    const F f = make_view_listing(source, file, listing, header_date(), con.codec(), job);
    con.report(f);
    if (job.too_many_branches) {
      con.error("в программе больше " + std::to_string(disasm::Branches::kMaxBranches) +
                    " переходов: для --jumps и --xref это слишком много", file);
      return false;
    }
    return !f;
  }
  const F f = make_listing(source, file, source::Intermediate::scratch, listing, header_date(), con.codec());
  con.report(f);
  return !f;
}

}  // namespace

int command_line(int argc, char** argv) {
  // Before any file is opened: none may land on a standard descriptor.
  const bool output_closed = guard_standard_descriptors();
  Console con(text::locale_codec(), output_closed);
  Options opts;
  if (const int status = parse(argc, argv, con, opts); status >= 0) return status;
  std::string epoch;
  if (!source_date_epoch_valid(epoch)) {
    con.error("неверное значение SOURCE_DATE_EPOCH", epoch,
              std::string_view("нужно число секунд от 01.01.1970 по UTC, не позже 9999 года"));
    return 1;
  }
  io::install_cleanup_handlers();
  // A file size limit makes writes fail with EFBIG instead of killing the
  // process halfway through a file.
  signal(SIGXFSZ, SIG_IGN);
  if (opts.files.empty()) return run(opts.sound, output_closed);

  int status = 0;
  for (const std::string& file : opts.files)
    if (!list_file(con, opts, file, output_closed)) status = 1;
  return status;
}

}  // namespace irga5::console
