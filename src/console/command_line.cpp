#include "console/command_line.h"

#include <getopt.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "assemble/symbols.h"
#include "console/console.h"
#include "console/doc_pages.h"
#include "console/header_date.h"
#include "console/listing_job.h"
#include "console/options.h"
#include "console/dialogue.h"
#include "io/fatal_signals.h"
#include "io/reader.h"
#include "text/codec.h"
#include "text/unicode.h"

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
    "в стандартный вывод. Программу на стандартном вводе дизассемблирует\n"
    "irga5dis -, а не irga5dis без аргументов (тогда ввод - ответы диалога).\n"
    "\n"
    "Листинг не пишется, если в ФАЙЛЕ нет ни одной кодовой группы (строки из\n"
    "одних цифр), если он заменил бы другой ФАЙЛ той же командной строки\n"
    "или если тот же листинг уже пишет ФАЙЛ, названный раньше\n"
    "(prog.txt и prog.old.txt - оба prog.diz): тогда - строка в стандартном\n"
    "потоке ошибок, остальные ФАЙЛЫ дизассемблируются как обычно.\n"
    "Под именем листинга (не заданным опцией -o) должен быть обычный файл,\n"
    "символическая ссылка или ничего: ссылка заменяется, устройство,\n"
    "канал или сокет - нет.\n"
    "\n"
    "  -o, --output=ФАЙЛ  записать листинг единственного ФАЙЛА в этот файл;\n"
    "                     -o - пишет листинги всех ФАЙЛОВ по порядку\n"
    "                     в стандартный вывод; устройство или канал\n"
    "                     пишется на месте\n"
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
    "  -h, --help         показать эту справку и выйти\n"
    "  -V, --version      показать версию и выйти\n"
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
    "  irga5dis - < prog.txt > prog.lst\n"
    "  printf '%s\\0' *.txt | xargs -0 -P 4 -n 1 irga5dis\n"
    "\n"
    "Документация (simulator.md, formats.md, disassembler.md): ";

constexpr std::string_view kVersion =
    "irga5dis " IRGA5_VERSION "\n"
    "Copyright (C) 2026 The irga5dis developers\n"
    "Лицензия MIT: программу можно использовать, изменять и распространять\n"
    "свободно; она поставляется без каких-либо гарантий.\n";

enum Option { kNoSoundOption = 256, kJumpsOption, kXrefOption, kColorOption, kOriginOption, kAsmOption, kSymbolsOption };

constexpr struct option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"no-sound", no_argument, nullptr, kNoSoundOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"jumps", optional_argument, nullptr, kJumpsOption},
    {"xref", no_argument, nullptr, kXrefOption},
    {"color", optional_argument, nullptr, kColorOption},
    {"origin", required_argument, nullptr, kOriginOption},
    {"asm", no_argument, nullptr, kAsmOption},
    {"symbols", required_argument, nullptr, kSymbolsOption},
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
  bool origin_given = false;
  bool asm_source = false;  // --asm: the assembler source instead of the listing
  std::string symbols;      // --symbols: the symbol file, empty for none
  disasm::SymbolNames names;
  // The first option given that only a run with FILEs uses, as its long
  // name (or -o); empty when there is none.
  std::string needs_file;
};

// The highest first address: far below the top, so that no address of the
// listing wraps.
constexpr std::uint64_t kOriginLimit = std::uint64_t{1} << 62;

// True when `text` is a decimal integer from 0 to kOriginLimit; its value
// in `value`.
bool parse_origin(const char* text, std::uint64_t& value) {
  const std::string_view s(text);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && value <= kOriginLimit;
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

// --help: the usage, then where the documentation is.
int help(Console& con) {
  con.text(kUsage);
  con.raw(doc_pages_dir());  // a file name: its bytes as they are
  con.text("\nСправочная страница: ");
  con.raw(man_page_command());
  return answer(con, "\n");
}

// Reads the options into `opts`. Returns -1 to go on, or the exit status
// when the run ends here (--help, --version, a usage error).
int parse(int argc, char** argv, Console& con, Options& opts) {
  opterr = 0;  // the problems are told in the program's own words
  optind = 1;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:hV", kOptions, nullptr);
    if (c == -1) break;
    // The argument getopt has just looked at: a long option is all of one.
    const std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'o':
        // An empty name is most often a variable left unset in a script.
        if (*optarg == '\0')
          return usage_error(con, "опции " + con.quote(output_option(arg)) + " нужно непустое имя файла");
        opts.has_output = true;
        opts.output = optarg;
        if (opts.needs_file.empty()) opts.needs_file = arg.starts_with("--") ? "--output" : "-o";
        break;
      case kNoSoundOption:
        opts.sound = false;
        break;
      case kJumpsOption:
        if (optarg != nullptr && std::string_view(optarg) != "ascii")
          return usage_error(con, "неверное значение опции --jumps: " + con.quote(optarg) + " (можно ascii)");
        opts.views.jumps = opts.views_asked = true;
        opts.jumps_ascii = optarg != nullptr;
        if (opts.needs_file.empty()) opts.needs_file = "--jumps";
        break;
      case kXrefOption:
        opts.views.xref = opts.views_asked = true;
        if (opts.needs_file.empty()) opts.needs_file = "--xref";
        break;
      case kColorOption: {
        const std::string_view when = optarg != nullptr ? optarg : "auto";
        if (when == "auto") opts.colour = Options::Colour::automatic;
        else if (when == "always") opts.colour = Options::Colour::always;
        else if (when == "never") opts.colour = Options::Colour::never;
        else return usage_error(con, "неверное значение опции --color: " + con.quote(when) + " (можно auto, always, never)");
        opts.views_asked = true;
        if (opts.needs_file.empty()) opts.needs_file = "--color";
        break;
      }
      case kOriginOption:
        if (!parse_origin(optarg, opts.views.origin))
          return usage_error(con, "неверное значение опции --origin: " + con.quote(optarg) +
                                      " (нужно десятичное число от 0 до " + std::to_string(kOriginLimit) + ")");
        opts.views_asked = opts.origin_given = true;
        if (opts.needs_file.empty()) opts.needs_file = "--origin";
        break;
      case kAsmOption:
        opts.asm_source = true;
        if (opts.needs_file.empty()) opts.needs_file = "--asm";
        break;
      case kSymbolsOption:
        if (*optarg == '\0') return usage_error(con, "опции " + con.quote("--symbols") + " нужно непустое имя файла");
        opts.symbols = optarg;
        if (opts.needs_file.empty()) opts.needs_file = "--symbols";
        break;
      case 'h':
        return help(con);
      case 'V':
        return answer(con, kVersion);
      default:
        return option_error(con, c, arg);
    }
  }
  for (int i = optind; i < argc; ++i) opts.files.emplace_back(argv[i]);
  // Without FILE the dialogue runs, which would drop such an option.
  if (opts.files.empty() && !opts.needs_file.empty())
    return usage_error(con, "опции " + con.quote(opts.needs_file) + " нужен хотя бы один ФАЙЛ");
  if (opts.asm_source && (opts.views.jumps || opts.views.xref || opts.colour != Options::Colour::never))
    return usage_error(con, "опция --asm не сочетается с --jumps, --xref и --color");
  if (!opts.symbols.empty() && !opts.asm_source && !opts.views.checks())
    return usage_error(con, "опции --symbols нужна --asm, --jumps или --xref");
  if (opts.has_output && opts.output != "-" && opts.files.size() != 1)
    return usage_error(con, "опция -o с именем файла годится только для одного ФАЙЛА (-o - - для нескольких)");
  return -1;
}

// A directory entry, to tell whether writing a listing under one name
// replaces another FILE: the directory (by device and inode where it
// exists, else by its absolute path) and the last component. A listing
// replaces the entry its name ends in, never what a link there points to,
// and an entry holding a hard link of a FILE leaves the FILE's own name
// untouched.
struct Entry {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string dir;  // when the directory does not exist
  std::string base;

  bool operator==(const Entry& o) const {
    return known && o.known && base == o.base && dir == o.dir && dev == o.dev && ino == o.ino;
  }
};

// The entry the name `path` ends in, its last component not followed.
Entry entry_of(const std::string& path) {
  Entry e;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  e.base = slash == std::string::npos ? path : path.substr(slash + 1);
  e.known = true;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    return e;
  }
  char resolved[PATH_MAX];
  e.dir = realpath(dir.c_str(), resolved) != nullptr ? std::string(resolved) : dir;
  return e;
}

// The entry a source's name reaches once every link is followed: the one
// whose replacement would take the source's text away.
Entry source_entry(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return {};  // it is not there to be listed
  return entry_of(resolved);
}

// Standard input, as a FILE of the run: a regular file by its device and
// inode, else nothing a listing could replace.
struct InputFile {
  bool regular = false;
  struct stat st {};
};

InputFile input_file() {
  InputFile in;
  in.regular = fstat(STDIN_FILENO, &in.st) == 0 && S_ISREG(in.st.st_mode);
  return in;
}

// True when writing a listing under `name` replaces the file standard input
// reads: the name is that very file, not a link to it.
bool replaces_input(const std::string& name, const InputFile& in) {
  struct stat st {};
  return in.regular && lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == in.st.st_dev &&
         st.st_ino == in.st.st_ino;
}

// Looks at all the FILEs before anything is written: a FILE whose listing
// another FILE named before it already writes, or whose listing would
// replace another FILE of the same run (standard input included when it
// reads a regular file), is refused with one line naming both. Returns,
// for each FILE, whether it is refused.
std::vector<bool> refuse_clashes(Console& con, const Options& opts) {
  const std::size_t n = opts.files.size();
  std::vector<bool> refused(n, false);
  if (opts.has_output) return refused;  // one FILE to a named file, or all to standard output
  std::vector<Entry> sources(n), listings(n);
  std::vector<std::string> names(n);
  const InputFile input = input_file();
  for (std::size_t i = 0; i < n; ++i) {
    if (opts.files[i] == "-") continue;
    sources[i] = source_entry(opts.files[i]);
    names[i] = listing_name(opts.files[i], opts.asm_source ? ".asm" : ".diz");
    listings[i] = entry_of(names[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (opts.files[i] == "-") continue;
    for (std::size_t k = 0; k < n && !refused[i]; ++k) {
      if (k == i) continue;
      const bool replaces =
          opts.files[k] == "-" ? replaces_input(names[i], input) : listings[i] == sources[k];
      if (!replaces) continue;
      con.error("листинг " + con.quote(names[i]) + " файла " + con.quote(opts.files[i]) + " заменил бы файл " +
                con.quote(opts.files[k]) + " той же командной строки; он не записан");
      refused[i] = true;
    }
    for (std::size_t j = 0; j < i && !refused[i]; ++j) {
      if (refused[j] || opts.files[j] == "-" || !(listings[i] == listings[j])) continue;
      con.error("листинг " + con.quote(names[i]) + " файла " + con.quote(opts.files[i]) +
                " уже пишет файл " + con.quote(opts.files[j]) + "; он не записан (задайте имя опцией -o)");
      refused[i] = true;
    }
  }
  return refused;
}

// Reads the symbol file `name` into `names`. Returns false, with the
// reason on standard error, when it cannot be read or is malformed.
bool read_symbol_file(Console& con, const std::string& name, disasm::SymbolNames& names) {
  io::Reader reader;
  if (int err = reader.open(name.c_str())) {
    con.error("не удалось прочитать файл меток", name, err);
    return false;
  }
  std::string text;
  for (;;) {
    std::string_view chunk;
    if (int err = reader.next(chunk)) {
      con.error("не удалось прочитать файл меток", name, err);
      return false;
    }
    if (chunk.empty()) break;
    text += chunk;
  }
  // A byte order mark at the start, as some editors save UTF-8.
  std::string_view symbols = text;
  if (con.codec().utf8() && symbols.starts_with(text::kUtf8ByteOrderMark))
    symbols.remove_prefix(text::kUtf8ByteOrderMark.size());
  if (const assemble::SymbolError e = assemble::read_symbols(symbols, names)) {
    con.error(con.shown(name) + ":" + std::to_string(e.line) + ": ошибка: " + e.message);
    return false;
  }
  return true;
}

// The listing of one FILE. Returns false, with the reason on standard
// error, when it was not made.
bool list_file(Console& con, const Options& opts, const std::string& file, ClosedStreams closed) {
  const bool from_stdin = file == "-";
  const std::string listing = opts.has_output ? opts.output
                              : from_stdin ? "-"
                                           : listing_name(file, opts.asm_source ? ".asm" : ".diz");
  if (refuse_closed_streams(con, closed, from_stdin, listing == "-")) return false;
  Source source;
  if (int err = open_source(file, from_stdin, source)) {
    con.report({F::Op::read, F::Object::source, file, err});
    return false;
  }
  Target target;
  Problem p = choose_target(listing, opts.has_output, source, target);
  if (!p && opts.asm_source) {
    const assemble::AsmOptions asm_options{opts.views.origin, opts.origin_given,
                                           opts.symbols.empty() ? nullptr : &opts.names};
    p = make_listing(source, target, Route::assembler, header_date(), con.codec(), nullptr, &asm_options);
  } else if (!p && opts.views_asked) {
    disasm::ViewOptions views = opts.views;
    views.ascii = opts.jumps_ascii || !con.codec().utf8();
    views.color = colour_wanted(opts.colour, target.kind == Target::Kind::standard_output);
    if (!opts.symbols.empty()) views.names = &opts.names;
    p = make_listing(source, target, Route::views, header_date(), con.codec(), &views);
  } else if (!p) {
    p = make_listing(source, target, Route::one_pass, header_date(), con.codec());
  }
  report(con, p);
  return !p;
}

// The listing of one FILE, which may also fail for want of memory: then
// its partly written listing is dropped as on any other failure, the memory
// it held is given back, and the next FILE goes on.
bool list_one(Console& con, const Options& opts, const std::string& file, ClosedStreams closed) {
  try {
    return list_file(con, opts, file, closed);
  } catch (const std::bad_alloc&) {
    con.out_of_memory(file);
    return false;
  }
}

int run(int argc, char** argv, ClosedStreams closed, Console& con) {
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
  if (opts.files.empty()) return run_dialogue(opts.sound, closed.output);
  if (!opts.symbols.empty() && !read_symbol_file(con, opts.symbols, opts.names)) return 1;

  const std::vector<bool> refused = refuse_clashes(con, opts);
  int status = 0;
  for (std::size_t i = 0; i < opts.files.size(); ++i)
    if (refused[i] || !list_one(con, opts, opts.files[i], closed)) status = 1;
  return status;
}

}  // namespace

int command_line(int argc, char** argv) {
  report_out_of_memory_at_terminate();
  // Before any file is opened: none may land on a standard descriptor.
  const ClosedStreams closed = guard_standard_descriptors();
  try {
    Console con(text::locale_codec(), closed.output);
    try {
      return run(argc, argv, closed, con);
    } catch (const std::bad_alloc&) {
      // Outside any one FILE's listing: what was taken is given back by now.
      report_out_of_memory(con);
      return 1;
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return 1;
  }
}

}  // namespace irga5::console
