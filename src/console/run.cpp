#include "console/run.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "checksum/checksum.h"
#include "config.h"
#include "console/console.h"
#include "console/dir_listing.h"
#include "console/doc_pages.h"
#include "console/signal.h"
#include "disasm/lister.h"
#include "source/output_file.h"
#include "source/prepare.h"

namespace irga5::console {
namespace {

constexpr std::string_view kBanner = "Дизассемблер Ирга-5 версия 3.2.2";

void instructions(Console& con) {
  const std::string docs = doc_pages_url();
  con.line();
  con.line("    Программа дизассемблирует коды программ Ирга-5 в формате имитатора Ортикса.");
  con.line();
  con.line("    Подробнее об имитаторе можно почитать здесь: " + docs + "simulator.md");
  con.line("    Подробнее о форматах исходных файлов для имитатора и дизассемблера можно почитать здесь: " +
           docs + "formats.md");
  con.line("    Подробнее о дизассемблере можно почитать здесь: " + docs + "disassembler.md");
  con.line();
  con.line(
      "    Листинг в виде ассемблерных команд выводится в файл с тем же именем, что и исходный, но с "
      "расширением .diz. Он находится в том же каталоге, что и входной файл с кодами.");
  con.line("    " IRGA5_PLATFORM_LINE);
  con.line();
}

bool wants_instructions(const Console& con, const std::string& instr) {
  for (std::string_view yes : {"Y", "y", "Д", "д"})
    if (instr == con.codec().encode(yes)) return true;
  return false;
}

bool exists(const std::string& name, struct stat& st) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  return stat(name.c_str(), &st) == 0;
}

// A stream of listing text, UTF-8 inside, written in the locale's encoding.
class ListingOut {
 public:
  ListingOut(source::OutputFile& file, const text::Codec& codec) : file_(file), codec_(codec) {}
  // Writes pending text; only called at a line end, so no character is cut.
  int flush() {
    int err = 0;
    if (codec_.utf8()) {
      err = file_.write(text_);
    } else {
      encoded_.clear();
      codec_.encode(text_, encoded_);
      err = file_.write(encoded_);
    }
    text_.clear();
    return err;
  }
  int raw(std::string_view bytes) {
    if (int err = flush()) return err;
    return file_.write(bytes);
  }
  std::string& text() { return text_; }

 private:
  source::OutputFile& file_;
  const text::Codec& codec_;
  std::string text_;
  std::string encoded_;
};

}  // namespace

std::string listing_name(std::string_view inputfile) {
  return std::string(inputfile.substr(0, inputfile.find('.'))) + ".diz";
}

std::string header_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
  return buf;
}

IoFailure write_listing(source::Reader& digits, const std::string& listing, std::string_view inputfile,
                        std::string_view date, const text::Codec& codec) {
  using Step = IoFailure::Step;
  source::OutputFile file;
  if (int err = file.open(listing)) return {Step::write_listing, listing, err};
  ListingOut out(file, codec);

  // Header: the words, two spaces, the name as typed, four spaces, the date.
  out.text() = "Дизассемблирование файла  ";
  if (int err = out.raw(inputfile)) return {Step::write_listing, listing, err};
  out.text() += "    ";
  out.text() += date;
  out.text() += "\n\n";

  // One pass over the digits: the lister and the checksum take each piece.
  disasm::Lister lister;
  checksum::Checksum sum;
  for (;;) {
    std::string_view chunk;
    if (int err = digits.next(chunk)) return {Step::read_tmpfile, source::kTmpfile, err};
    if (chunk.empty()) break;
    sum.push(chunk);
    lister.push(chunk, out.text());
    if (int err = out.flush()) return {Step::write_listing, listing, err};
  }
  // The digits must be this run's own: "tmpfile" has its name now, and
  // another program may have written to it through that name meanwhile.
  if (!digits.unchanged()) return {Step::tmpfile_changed, source::kTmpfile, 0};
  lister.finish(out.text());
  sum.append_lines(out.text());
  if (int err = out.flush()) return {Step::write_listing, listing, err};
  if (int err = file.commit()) return {Step::write_listing, listing, err};
  return {};
}

namespace {

// Asks a question. Returns false, with the reason on standard error, when
// no answer came.
bool ask(Console& con, std::string_view prompt, std::string& answer, Completion completion = Completion::none) {
  switch (con.ask(prompt, answer, completion)) {
    case Console::Answer::given:
      return true;
    case Console::Answer::ended:
      con.error("ввод закончился раньше ответа");
      return false;
    case Console::Answer::too_long:
      con.error("ответ длиннее " + std::to_string(kAnswerLimit) + " байт");
      return false;
    case Console::Answer::failed:
      con.report({IoFailure::Step::read_input, {}, con.input_error()});
      return false;
  }
  return false;
}

// The dialogue and the run itself. Returns the exit status.
int dialogue(Console& con) {
  using Step = IoFailure::Step;
  const text::Codec& codec = con.codec();

  con.line();
  con.line(std::string(19, ' ') + std::string(kBanner));
  con.line();

  std::string instr;
  if (!ask(con, "Показать инструкции? Д/н, Y/n :", instr)) return 1;
  if (wants_instructions(con, instr)) instructions(con);

  const double duration = 0.05;
  const int freq = 400;

  DirectoryStream dir;
  if (int err = dir.open(".")) {
    con.report({Step::read_directory, ".", err});
    return 1;
  }
  con.line();
  con.line("Список файлов текущего каталога: ");
  const int dir_err = dir.write_line(codec, [&con](std::string_view piece) { con.text(piece); });
  con.line();
  if (dir_err != 0) {
    con.report({Step::read_directory, ".", dir_err});
    return 1;
  }
  con.line();

  std::string inputfile;
  if (!ask(con, "Введите имя текстового файла для дизассемблирования: ", inputfile, Completion::file_names))
    return 1;
  struct stat src {};
  if (!exists(inputfile, src)) {
    con.line("Файл с таким именем в текущем каталоге не найден. Начните с начала.");
    con.line();
    con.flush();
    failure_tone(duration, freq);
    return 0;
  }

  const std::string listing = listing_name(inputfile);
  struct stat lst {};
  if (stat(listing.c_str(), &lst) == 0 && lst.st_dev == src.st_dev && lst.st_ino == src.st_ino) {
    // Writing the listing would destroy the source it is made from.
    con.line("Файл листинга совпадает с исходным файлом. Переименуйте исходный файл.");
    con.line();
    con.flush();
    failure_tone(duration, freq);
    return 1;
  }

  con.text("Дизассемблируем файл  ");
  con.raw(inputfile);
  con.line("   Размер: " + std::to_string(static_cast<unsigned long long>(src.st_size) / 1024) + " Кбайт");
  con.line();
  con.flush();

  source::Reader digits;
  if (IoFailure f = source::prepare_source(inputfile, codec, digits)) {
    con.report(f);
    return 1;
  }
  if (IoFailure f = write_listing(digits, listing, inputfile, header_date(), codec)) {
    con.report(f);
    return 1;
  }

  con.flush();
  success_signal();
  con.line("Операция завершена успешно.");
  con.text("Листинг находится в текущем каталоге в файле  ");
  con.raw(listing);
  con.line();
  con.line();
  return 0;
}

}  // namespace

int run() {
  // Before any file is opened: none may land on a standard descriptor.
  const bool output_closed = guard_standard_descriptors();
  source::install_cleanup_handlers();
  // A file size limit makes writes fail with EFBIG instead of killing the
  // process halfway through a file.
  signal(SIGXFSZ, SIG_IGN);

  Console con(text::locale_codec(), output_closed);
  const int status = dialogue(con);
  con.flush();
  if (const int err = con.output_error()) {
    // The run's files are in place; only the console went nowhere.
    con.report({IoFailure::Step::write_output, {}, err});
    return 1;
  }
  return status;
}

}  // namespace irga5::console
