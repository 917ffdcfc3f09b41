#include "console/dialogue.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "config.h"
#include "console/console.h"
#include "console/dir_listing.h"
#include "console/doc_pages.h"
#include "console/header_date.h"
#include "console/listing_job.h"
#include "console/tones.h"

namespace irga5::console {
namespace {

using F = io::IoFailure;

// The banner names the version of the original machine program whose
// dialogue this one keeps, word for word; it is not the version of this
// package (IRGA5_VERSION, shown by --version) and does not follow it.
constexpr std::string_view kBanner = "Дизассемблер Ирга-5 версия 3.2.2";

// The failure tone: a low tone of this length and pitch.
constexpr double kDuration = 0.05;
constexpr int kFreq = 400;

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
      con.report({F::Op::read, F::Object::standard_input, {}, con.input_error()});
      return false;
  }
  return false;
}

// The line of every entry of the current directory, between empty lines.
bool show_directory(Console& con) {
  DirectoryStream dir;
  if (int err = dir.open(".")) {
    con.report({F::Op::read, F::Object::directory, ".", err});
    return false;
  }
  con.line();
  con.line("Список файлов текущего каталога: ");
  const int err = dir.write_line(con.codec(), [&con](std::string_view piece) { con.text(piece); });
  con.line();
  if (err != 0) {
    con.report({F::Op::read, F::Object::directory, ".", err});
    return false;
  }
  con.line();
  return true;
}

// A refusal on the console, then the failure tone.
void refuse(Console& con, std::string_view message, bool sound) {
  con.line(message);
  con.line();
  con.flush();
  if (sound) failure_tone(kDuration, kFreq);
}

// An answer that looks like a code group: the program itself may have been
// piped in where the answers were expected.
bool looks_like_code(const std::string& answer) {
  if (answer.empty() || answer.size() > 8) return false;
  for (char c : answer)
    if (c < '0' || c > '9') return false;
  return true;
}

// The refusal of a name under which nothing exists. The user starts again.
void not_found(Console& con, bool sound, const std::string& instr, const std::string& inputfile) {
  con.line("Файл с таким именем в текущем каталоге не найден. Начните с начала.");
  con.line();
  con.flush();
  if (!isatty(STDIN_FILENO) && (looks_like_code(instr) || looks_like_code(inputfile)))
    con.error("похоже, на стандартный ввод подана сама программа, а не ответы на вопросы; "
              "её листинг пишут irga5dis - (программа на стандартном вводе) или irga5dis ФАЙЛ");
  if (sound) failure_tone(kDuration, kFreq);
}

// The greeting and the two questions, then the source opened. Returns false
// with `status` set when the run ends here.
bool ask_for_source(Console& con, bool sound, Source& source, int& status) {
  status = 1;
  con.line();
  con.line(std::string(19, ' ') + std::string(kBanner));
  con.line();
  std::string instr;
  if (!ask(con, "Показать инструкции? Д/н, Y/n :", instr)) return false;
  if (wants_instructions(con, instr)) instructions(con);
  if (!show_directory(con)) return false;
  std::string inputfile;
  if (!ask(con, "Введите имя текстового файла для дизассемблирования: ", inputfile, Completion::file_names))
    return false;
  // Only a name under which nothing exists is "not found"; a name that
  // cannot be reached for another reason (no permission, a loop of links,
  // a name too long) is an error of its own.
  const int err = inputfile.empty() || inputfile.find('\0') != std::string::npos
                      ? ENOENT
                      : open_source(inputfile, false, source);
  if (err == ENOENT || err == ENOTDIR) {
    not_found(con, sound, instr, inputfile);
    status = 0;
    return false;
  }
  if (err != 0) {
    con.report({F::Op::read, F::Object::source, inputfile, err});
    return false;
  }
  return true;
}

// The size line, then the source through "tmpfile" into its listing.
// Returns false, with the reason on standard error, when that fails.
bool list_source(Console& con, Source& source, const Target& target) {
  con.text("Дизассемблируем файл  ");
  con.name(source.name);
  con.line("   Размер: " + std::to_string(static_cast<unsigned long long>(source.reader.status().st_size) / 1024) +
           " Кбайт");
  con.line();
  con.flush();
  const Problem p = make_listing(source, target, Route::tmpfile, header_date(), con.codec());
  report(con, p);
  return !p;
}

void say_done(Console& con, bool sound, const std::string& listing) {
  con.flush();
  if (sound) success_signal();
  con.line("Операция завершена успешно.");
  con.text("Листинг находится в текущем каталоге в файле  ");
  con.name(listing);
  con.line();
  con.line();
}

// The listing of the source opened, and the closing words. Returns the
// exit status.
int list_and_say(Console& con, bool sound, Source& source) {
  const std::string listing = listing_name(source.name);
  Target target;
  if (const Problem p = choose_target(listing, false, source, target)) {
    if (p.kind == Problem::Kind::own_source)
      refuse(con, "Файл листинга совпадает с исходным файлом. Переименуйте исходный файл.", sound);
    else
      report(con, p);
    return 1;
  }
  if (!list_source(con, source, target)) return 1;
  say_done(con, sound, listing);
  return 0;
}

// The dialogue and the run itself. Returns the exit status.
int talk(Console& con, bool sound) {
  Source source;
  int status = 0;
  if (!ask_for_source(con, sound, source, status)) return status;
  try {
    return list_and_say(con, sound, source);
  } catch (const std::bad_alloc&) {
    // The listing not committed is dropped on the way here, and the
    // memory it held given back.
    con.out_of_memory(source.name);
    return 1;
  }
}

}  // namespace

int run_dialogue(bool sound, bool output_closed) {
  Console con(text::locale_codec(), output_closed);
  int status;
  try {
    status = talk(con, sound);
  } catch (const std::bad_alloc&) {
    report_out_of_memory(con);
    status = 1;
  }
  con.flush();
  if (const int err = con.output_error()) {
    // The run's files are in place; only the console went nowhere.
    con.report({F::Op::write, F::Object::standard_output, {}, err});
    return 1;
  }
  return status;
}

}  // namespace irga5::console
