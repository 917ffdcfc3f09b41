#include "console/asm_command_line.h"

#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "assemble/assembler.h"
#include "assemble/symbols.h"
#include "config.h"
#include "console/console.h"
#include "console/doc_pages.h"
#include "console/listing_job.h"
#include "console/options.h"
#include "io/fatal_signals.h"
#include "io/large_pages.h"
#include "text/codec.h"
#include "text/unicode.h"

namespace irga5::console {
namespace {

using F = io::IoFailure;

// Only ASCII punctuation here: the texts must read the same in an 8-bit
// locale.
constexpr std::string_view kUsage =
    "Использование: irga5asm [-o ФАЙЛ|-] [--symbols=ФАЙЛ] ИСХОДНЫЙ_ФАЙЛ|-\n"
    "\n"
    "Ассемблер программ ЭВМ Ирга-5: читает исходный текст на ассемблере\n"
    "(ИСХОДНЫЙ_ФАЙЛ, - для стандартного ввода) и пишет программу в формате\n"
    "имитатора Ортикса: по одной кодовой группе из четырёх цифр на строку.\n"
    "\n"
    "В исходном тексте одна команда на строку, как её пишет листинг\n"
    "irga5dis: ADD X,Y, MOV R05, @R12, BR 127. Пробелы и табуляции можно\n"
    "ставить сколько угодно, но пробел после запятой - часть мнемоники\n"
    "(MOV R00, R00 и MOV R00,R00 - разные команды); регистр букв любой.\n"
    "  ; комментарий      до конца строки\n"
    "  ИМЯ:               метка в начале строки; её имя - цель перехода\n"
    "                     (BR ИМЯ) вместо адреса\n"
    "  ORG N              адрес первого байта (до первого байта программы)\n"
    "  DB 1600, 0000      кодовые группы как есть\n"
    "У текста с несколькими кодами - наименьший код (ADD X,C - 0400 0000);\n"
    "BR - вперёд или назад, смотря где цель.\n"
    "\n"
    "  -o, --output=ФАЙЛ  записать программу в этот файл, заменив его\n"
    "                     целиком (по умолчанию и с -o - - стандартный вывод)\n"
    "      --symbols=ФАЙЛ  записать также метки: строка АДРЕС ИМЯ на каждую,\n"
    "                     по адресам (irga5dis --symbols читает такой файл)\n"
    "  -h, --help         показать эту справку и выйти\n"
    "  -V, --version      показать версию и выйти\n"
    "\n"
    "Ошибки исходного текста - по строке на каждую в стандартном потоке\n"
    "ошибок: irga5asm: ФАЙЛ:СТРОКА:СТОЛБЕЦ: ошибка: ...; тогда ничего\n"
    "не пишется.\n"
    "\n"
    "Код возврата: 0 - программа записана; 1 - ошибки в исходном тексте\n"
    "или ошибка чтения и записи; 2 - ошибка в командной строке.\n"
    "\n"
    "Примеры:\n"
    "  irga5asm -o loop.txt loop.asm\n"
    "  irga5dis --asm -o - prog.txt | irga5asm - > back.txt\n"
    "\n"
    "Документация (assembler.md): ";

constexpr std::string_view kVersion =
    "irga5asm " IRGA5_VERSION "\n"
    "Copyright (C) 2026 The irga5dis developers\n"
    "Лицензия MIT: программу можно использовать, изменять и распространять\n"
    "свободно; она поставляется без каких-либо гарантий.\n";

// Starts above every char value, so that getopt_long()'s result for the long option cannot be
// mistaken for a letter, ':' or '?'.
enum Option { kSymbolsOption = 256 };

constexpr struct option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"symbols", required_argument, nullptr, kSymbolsOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

struct Options {
  std::string output = "-";
  // True when `output` is a file name and not "-"; parse() keeps the two in step.
  bool named_output = false;
  std::string symbols;  // empty: none
  std::string file;
};

// --help: the usage, then where the documentation is.
int help(Console& con) {
  con.text(kUsage);
  con.raw(doc_pages_dir());  // a file name: its bytes as they are
  return answer(con, "\n");
}

// Returns -1 when the work should go on with `opts`, else the exit status to end with. -h and -V
// answer at once, so the words after them are not looked at.
int parse(int argc, char** argv, Console& con, Options& opts) {
  // Keeps getopt_long() from printing messages of its own. The ':' that begins the option string
  // makes a missing argument come back as ':' instead of '?', and both reach option_error().
  opterr = 0;
  optind = 1;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:hV", kOptions, nullptr);
    if (c == -1) break;
    // The word getopt_long() last went past, for the messages. With "-o" and its value as two
    // words this is the value, since optind has moved beyond both.
    const std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'o':
        if (*optarg == '\0')
          return usage_error(con, "опции " + con.quote(output_option(arg)) + " нужно непустое имя файла");
        opts.output = optarg;
        // Set anew by each -o, as the last one wins: "-o a -o -" ends with standard output and no
        // named file.
        opts.named_output = opts.output != "-";
        break;
      case kSymbolsOption:
        if (*optarg == '\0') return usage_error(con, "опции " + con.quote("--symbols") + " нужно непустое имя файла");
        opts.symbols = optarg;
        break;
      case 'h':
        return help(con);
      case 'V':
        return answer(con, kVersion);
      default:
        return option_error(con, c, arg);
    }
  }
  if (optind == argc) return usage_error(con, "нужен исходный файл (- для стандартного ввода)");
  if (argc - optind > 1) return usage_error(con, "исходный файл может быть только один");
  opts.file = argv[optind];
  // Since `output` starts as "-", --symbols=- is refused even without -o: it needs a named file
  // for the program.
  if (opts.symbols == "-" && opts.output == "-")
    return usage_error(con, "программа и метки не могут оба идти в стандартный вывод");
  // An absent --symbols cannot match here, because a named output is never empty.
  if (opts.named_output && opts.symbols == opts.output)
    return usage_error(con, "опции -o и --symbols называют один и тот же файл");
  return -1;
}

// Cuts the text into lines ("\n", "\r\n" or "\r") as it comes, a chunk at
// a time: the lines a chunk holds whole go to the assembler together.
class Lines {
 public:
  explicit Lines(assemble::Assembler& a) : a_(a) {}
  void take(std::string_view text) {
    // A byte order mark, which some editors put at the start of a UTF-8
    // file, is no part of the first line. The text may come a byte at a
    // time: the bytes that begin like one wait until it is told.
    if (!at_start_) return take_text(text);
    constexpr std::string_view kBom = text::kUtf8ByteOrderMark;
    while (bom_bytes_ < kBom.size() && !text.empty() && text[0] == kBom[bom_bytes_]) {
      ++bom_bytes_;
      text.remove_prefix(1);
    }
    if (bom_bytes_ < kBom.size() && text.empty()) return;  // not told yet
    at_start_ = false;
    if (bom_bytes_ < kBom.size()) take_text(kBom.substr(0, bom_bytes_));  // was none
    take_text(text);
  }
  void finish() {
    if (at_start_) take_text(text::kUtf8ByteOrderMark.substr(0, bom_bytes_));
    at_start_ = false;
    if (!held_.empty()) a_.line(held_);
    held_.clear();
  }

 private:
  void take_text(std::string_view text) {
    // Lines end in "\n" almost always; a text with a "\r" anywhere is cut
    // the long way.
    if (after_cr_ || std::memchr(text.data(), '\r', text.size()) != nullptr) return take_any(text);
    std::size_t i = 0;
    if (!held_.empty()) {  // the end of a line the last text began
      const void* nl = std::memchr(text.data(), '\n', text.size());
      if (nl == nullptr) {
        held_.append(text);
        return;
      }
      i = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
      held_.append(text.substr(0, i));
      a_.line(held_);
      held_.clear();
      ++i;
    }
    i += a_.take_lines(text.substr(i));
    held_.append(text.substr(i));
  }
  // Any of "\n", "\r\n" and "\r" ends a line.
  void take_any(std::string_view text) {
    std::size_t i = 0;
    if (after_cr_ && !text.empty() && text[0] == '\n') i = 1;
    after_cr_ = false;
    while (i < text.size()) {
      std::size_t end = i;
      while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
      if (end == text.size()) break;
      if (held_.empty()) {
        a_.line(text.substr(i, end - i));
      } else {
        held_.append(text.substr(i, end - i));
        a_.line(held_);
        held_.clear();
      }
      if (text[end] == '\r') {
        if (end + 1 == text.size()) after_cr_ = true;
        else if (text[end + 1] == '\n') ++end;
      }
      i = end + 1;
    }
    if (i < text.size()) held_.append(text.substr(i));
  }

  assemble::Assembler& a_;
  std::string held_;
  bool after_cr_ = false;
  bool at_start_ = true;       // no byte yet that tells whether the text begins with a byte order mark
  std::size_t bom_bytes_ = 0;  // of one, taken so far
};

// The program in the simulator's text format, a block at a time.
class ProgramPieces final : public TextPieces {
 public:
  explicit ProgramPieces(const assemble::Assembler& a) : a_(a) {}
  bool put_next(std::string& out, std::size_t room) override {
    // at_ counts digits, not characters of output, and moves only through put_program(). An empty
    // program ends here on the first call.
    if (at_ == a_.digits().size()) return false;
    a_.put_program(out, at_, room);
    return true;
  }

 private:
  const assemble::Assembler& a_;
  std::size_t at_ = 0;
};

// A text made whole beforehand.
struct WholeText final : TextPieces {
  std::string text;
  bool done = false;
  // Gives everything on the first call, whatever the room, and false from the second on.
  bool put_next(std::string& out, std::size_t) override {
    if (done) return false;
    out += text;
    done = true;
    return true;
  }
};

// The shown name of the source in an error line: "-" for standard input.
std::string located(Console& con, const std::string& file, std::size_t line, std::size_t column) {
  std::string s = con.shown(file);
  s += ':';
  s += std::to_string(line);
  // Column 0 means that the error has no column: "loop.asm:3: " instead of "loop.asm:3:7: ".
  if (column != 0) {
    s += ':';
    s += std::to_string(column);
  }
  s += ": ошибка: ";
  return s;
}

// Writes the guillemets of a message as the locale can show them.
std::string for_locale(Console& con, std::string message) {
  if (con.has_guillemets()) return message;
  std::string plain;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const std::string_view rest = std::string_view(message).substr(i);
    if (rest.starts_with("«") || rest.starts_with("»")) {
      plain += '"';
      // Both guillemets take two bytes in UTF-8: one is skipped here, the other by the loop's ++i.
      i += std::string_view("«").size() - 1;
    } else {
      plain += message[i];
    }
  }
  return plain;
}

int assemble_file(Console& con, const Options& opts, ClosedStreams closed) {
  const bool from_stdin = opts.file == "-";
  if (refuse_closed_streams(con, closed, from_stdin, opts.output == "-" || opts.symbols == "-")) return 1;
  Source source;
  if (int err = open_source(opts.file, from_stdin, source)) {
    con.report({F::Op::read, F::Object::source, opts.file, err});
    return 1;
  }
  // Where the program and the labels go, decided before anything is read:
  // neither may be written over the source.
  Target target, symbols_target;
  // The refusals and failures of the outputs, in the assembler's words:
  // what it writes is a program or its labels, not a listing.
  const auto refused = [&](const Problem& p, const char* what = "выходной файл") {
    if (p.kind == Problem::Kind::own_source) {
      con.error("выходной файл " + con.quote(p.listing) + " совпадает с исходным файлом", p.file);
    } else if (p.kind == Problem::Kind::io && p.io.object == F::Object::listing) {
      con.error("не удалось записать " + std::string(what), p.io.file, p.io.err);
    } else if (p.kind == Problem::Kind::not_a_file) {
      con.error("не удалось записать " + std::string(what), p.file,
                std::string_view(S_ISDIR(p.type) ? "это каталог" : "это не обычный файл, не устройство и не канал"));
    } else {
      report(con, p);
    }
    return 1;
  };
  if (Problem p = choose_target(opts.output, true, source, target)) return refused(p);
  if (!opts.symbols.empty()) {
    if (Problem p = choose_target(opts.symbols, true, source, symbols_target)) return refused(p, "файл меток");
  }

  // The digits of a large program in huge pages: fewer faults.
  io::LargePages large;
  assemble::Assembler a(&large);
  if (S_ISREG(source.reader.status().st_mode)) a.expect(static_cast<std::uint64_t>(source.reader.status().st_size));
  Lines lines(a);
  const text::Codec& codec = con.codec();
  std::unique_ptr<text::StreamDecoder> decoder;
  if (!codec.utf8()) decoder = std::make_unique<text::StreamDecoder>(codec);
  std::u32string points;
  std::string utf8;
  for (;;) {
    std::string_view chunk;
    if (int err = source.reader.next(chunk)) {
      con.report({F::Op::read, from_stdin ? F::Object::standard_input : F::Object::source, opts.file, err});
      return 1;
    }
    if (decoder) {
      if (!decoder->decode(chunk, chunk.empty(), points)) {
        con.error(con.shown(opts.file) + ": ошибка: текст не в кодировке локали");
        return 1;
      }
      utf8.clear();
      for (char32_t c : points) text::append_utf8(utf8, c);
      lines.take(utf8);
    } else {
      lines.take(chunk);
    }
    if (chunk.empty()) break;
  }
  lines.finish();
  if (!source.reader.unchanged()) {
    con.report({F::Op::changed, F::Object::source, opts.file, 0});
    return 1;
  }
  a.finish();
  for (const assemble::Diagnostic& d : a.errors()) {
    std::string line = located(con, opts.file, d.line, d.column);
    line += for_locale(con, d.message);
    con.error(line);
  }
  if (a.errors_left_out()) con.error("слишком много ошибок, остальные не показаны");
  if (!a.errors().empty()) return 1;

  // The labels first: a program is not written without the labels asked
  // for with it.
  if (!opts.symbols.empty()) {
    WholeText table;
    for (const assemble::Symbol& s : a.symbols()) assemble::put_symbol(table.text, s.address, s.name);
    if (Problem p = write_whole(symbols_target, table, codec)) return refused(p, "файл меток");
  }
  ProgramPieces program(a);
  if (Problem p = write_whole(target, program, codec)) return refused(p);
  return 0;
}

int run(int argc, char** argv, Console& con, ClosedStreams closed) {
  Options opts;
  if (const int status = parse(argc, argv, con, opts); status >= 0) return status;
  io::install_cleanup_handlers();
  signal(SIGXFSZ, SIG_IGN);
  try {
    return assemble_file(con, opts, closed);
  } catch (const std::bad_alloc&) {
    con.error("не хватает памяти для программы из файла", opts.file);
    return 1;
  }
}

}  // namespace

int asm_command_line(int argc, char** argv) {
  set_program_name("irga5asm");
  report_out_of_memory_at_terminate();
  const ClosedStreams closed = guard_standard_descriptors();
  try {
    Console con(text::locale_codec(), closed.output);
    return run(argc, argv, con, closed);
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return 1;
  }
}

}  // namespace irga5::console
