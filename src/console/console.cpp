#include "console/console.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "io/wait.h"
#include "io/write_all.h"
#include "text/shown_name.h"

namespace irga5::console {
namespace {

// Output is collected up to this size before it is written.
constexpr std::size_t kOutputBlock = 1 << 16;

// Reads one byte, waiting on a standard input that the parent left
// non-blocking. Returns 1, 0 at the end of input, or -1 with errno set.
int read_byte(char& c) { return static_cast<int>(io::read_some(STDIN_FILENO, &c, 1)); }

}  // namespace

ClosedStreams guard_standard_descriptors() {
  ClosedStreams closed;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor: this very one.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
    if (fd == STDIN_FILENO) closed.input = true;
    if (fd == STDOUT_FILENO) closed.output = true;
  }
  return closed;
}

Console::Console(const text::Codec& codec, bool output_closed)
    : codec_(codec), output_err_(output_closed ? EBADF : 0) {
  out_.reserve(kOutputBlock);
}

Console::~Console() { flush(); }

void Console::text(std::string_view utf8) {
  if (codec_.utf8()) {
    raw(utf8);
    return;
  }
  scratch_.clear();
  codec_.encode(utf8, scratch_);
  raw(scratch_);
}

void Console::raw(std::string_view bytes) {
  out_.append(bytes);
  if (out_.size() >= kOutputBlock) flush();
}

std::string Console::shown(std::string_view bytes) const { return text::shown_name(bytes, codec_); }

void Console::name(std::string_view bytes) { text(shown(bytes)); }

void Console::flush() {
  // After a failure nothing more is written: the first reason is reported.
  if (output_err_ == 0 && !out_.empty()) output_err_ = io::write_all(STDOUT_FILENO, out_);
  out_.clear();
}

Console::Answer Console::ask(std::string_view prompt_utf8, std::string& answer, Completion completion) {
  const bool edit = output_err_ == 0 && at_terminal();
  if (edit) flush();  // what comes before the prompt, which the line editor shows
  if (edit && output_err_ == 0) {
    scratch_.clear();
    codec_.encode(prompt_utf8, scratch_);
    Answer outcome = Answer::given;
    switch (edit_line(codec_, scratch_, completion, kAnswerLimit, answer, input_err_)) {
      case Edited::given: return Answer::given;
      case Edited::too_long: return Answer::too_long;  // Enter has ended the line
      case Edited::ended: outcome = Answer::ended; break;
      case Edited::failed: outcome = Answer::failed; break;
    }
    raw("\n");
    flush();
    return outcome;
  }
  text(prompt_utf8);
  flush();
  answer.clear();
  // Byte by byte: a larger read could take in what follows the answer, and
  // that may be the source itself.
  Answer outcome = Answer::given;
  for (;;) {
    char c;
    const int n = read_byte(c);
    if (n < 0) {
      input_err_ = errno;
      outcome = Answer::failed;
      break;
    }
    if (n == 0) {
      if (answer.empty()) outcome = Answer::ended;
      if (answer.size() > kAnswerLimit) outcome = Answer::too_long;
      break;
    }
    if (c == '\n') {
      if (!answer.empty() && answer.back() == '\r') answer.pop_back();
      break;
    }
    answer.push_back(c);
    // One byte more is held while it may be the "\r" of a "\r\n".
    if (answer.size() > kAnswerLimit && (answer.size() > kAnswerLimit + 1 || c != '\r')) {
      outcome = Answer::too_long;
      break;
    }
  }
  if (outcome != Answer::given) {
    answer.clear();
    raw("\n");  // the prompt's line ends where the answer would have
    flush();
  }
  return outcome;
}

void Console::error(std::string_view what_utf8, std::string_view file, int err) {
  // strerror() gives the reason in the locale's encoding already.
  write_error(what_utf8, file, err != 0 ? std::strerror(err) : std::string_view(), !file.empty());
}

void Console::error(std::string_view what_utf8, std::string_view file, std::string_view reason_utf8) {
  write_error(what_utf8, file, codec_.encode(reason_utf8), !file.empty());
}

void Console::write_error(std::string_view what_utf8, std::string_view file, std::string_view reason,
                          bool show_file) {
  flush();
  std::string msg = codec_.encode(program_name());
  msg += ": ";
  codec_.encode(what_utf8, msg);
  if (show_file) {
    msg += ' ';
    codec_.encode(quote(file), msg);
  }
  if (!reason.empty()) {
    msg += ": ";
    msg += reason;
  }
  msg += '\n';
  (void)io::write_all(STDERR_FILENO, msg);  // nowhere left to report a failure of this
}

bool Console::has_guillemets() const {
  std::u32string back;
  return codec_.decode(codec_.encode("«»"), back) && back == U"«»";
}

std::string Console::quote(std::string_view bytes) const {
  const bool guillemets = has_guillemets();
  return (guillemets ? "«" : "\"") + shown(bytes) + (guillemets ? "»" : "\"");
}

void Console::report(const io::IoFailure& f) {
  using Op = io::IoFailure::Op;
  using Object = io::IoFailure::Object;
  if (f.op == Op::none) return;
  if (f.op == Op::changed) {
    error(f.object == Object::source ? "во время работы другая программа изменила исходный файл"
                                     : "во время работы другая программа изменила промежуточный файл",
          f.file, f.err);
    return;
  }
  std::string what = f.op == Op::read ? "не удалось прочитать " : "не удалось записать ";
  switch (f.object) {  // every name here is the same in the accusative
    case Object::directory: what += "текущий каталог"; break;
    case Object::standard_input: what += "стандартный ввод"; break;
    case Object::standard_output: what += "стандартный вывод"; break;
    case Object::source: what += "исходный файл"; break;
    case Object::intermediate: what += "промежуточный файл"; break;
    case Object::listing: what += "файл листинга"; break;
  }
  // A source or a listing always has a name, even an empty one.
  const bool named = f.object == Object::source || f.object == Object::listing || !f.file.empty();
  write_error(what, f.file, f.err != 0 ? std::strerror(f.err) : std::string_view(), named);
}

bool refuse_closed_streams(Console& con, ClosedStreams closed, bool reads, bool writes) {
  if (reads && closed.input) {
    con.report({io::IoFailure::Op::read, io::IoFailure::Object::standard_input, {}, EBADF});
    return true;
  }
  if (writes && closed.output) {
    con.report({io::IoFailure::Op::write, io::IoFailure::Object::standard_output, {}, EBADF});
    return true;
  }
  return false;
}

void report_out_of_memory(Console& con) { con.error("не хватает памяти"); }

void report_out_of_memory() {
  // Made on the stack: no memory is left to take.
  static constexpr std::string_view kWhat = ": не хватает памяти\n";
  char line[64];
  const std::string_view name = program_name();
  const std::size_t n = std::min(name.size(), sizeof line - kWhat.size());
  std::copy_n(name.data(), n, line);
  std::copy_n(kWhat.data(), kWhat.size(), line + n);
  (void)io::write_all(STDERR_FILENO, std::string_view(line, n + kWhat.size()));
}

namespace {
std::string_view g_program_name = "irga5dis";

// The C++ runtime's own handler of an exception that nothing caught.
std::terminate_handler usual_terminate = nullptr;

// When memory is so short that even the exception telling so cannot be
// made (the run's first steps, where the C++ runtime may have found no room
// for its reserve either), or a want of memory escapes every handler: the
// fixed error line and status 1 rather than an abort and a core. Unnamed
// files in the making vanish with the process.
[[noreturn]] void on_terminate() {
  bool memory = true;
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      memory = false;
    }
  }
  if (memory) {
    report_out_of_memory();
    _exit(1);
  }
  // Any other exception that escapes is a fault: told as the runtime
  // tells it.
  if (usual_terminate != nullptr) usual_terminate();
  abort();
}
}  // namespace

void report_out_of_memory_at_terminate() { usual_terminate = std::set_terminate(on_terminate); }

void set_program_name(std::string_view name) { g_program_name = name; }
std::string_view program_name() { return g_program_name; }

}  // namespace irga5::console
