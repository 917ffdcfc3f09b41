#pragma once
// The console: the program's texts (UTF-8 inside) go out on standard output
// in the locale's encoding; the user's answers come in from standard input
// as the bytes typed, one line at a time and not one byte further, so that
// whatever follows the answers (a source named /dev/stdin) stays unread.

#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "io/failure.h"
#include "text/codec.h"

namespace irga5::console {

// The longest answer taken, in bytes, without its line end.
inline constexpr std::size_t kAnswerLimit = 65536;

// Which of the standard descriptors were closed when the program started.
struct ClosedStreams {
  bool input = false;
  bool output = false;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens lands on one of them.
ClosedStreams guard_standard_descriptors();

class Console {
 public:
  // `output_closed`: standard output was closed at start; the run goes on,
  // and ends by reporting it.
  explicit Console(const text::Codec& codec, bool output_closed = false);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes program text, converted to the locale's encoding.
  void text(std::string_view utf8);
  // Writes bytes as they are.
  void raw(std::string_view bytes);
  // Writes a name from outside (a file name, typed or found) as it is shown
  // to a person: control characters and bytes not valid in the locale are
  // escaped (text/shown_name.h).
  void name(std::string_view bytes);
  // Writes program text and a line end.
  void line(std::string_view utf8 = {}) {
    text(utf8);
    raw("\n");
  }
  // Pushes everything written so far to the terminal or pipe.
  void flush();

  enum class Answer {
    given,     // a line was read
    ended,     // input ended before anything was typed
    too_long,  // more than kAnswerLimit bytes before the line end
    failed,    // reading standard input failed: input_error() tells why
  };
  // Writes a prompt and reads the answer: the next input line without its
  // line end ("\n", or "\r\n"); a last line without a line end counts. On
  // any outcome but `given` the prompt's line is ended. At a terminal the
  // line is edited (line_editor.h), with Tab completing as `completion`
  // says.
  Answer ask(std::string_view prompt_utf8, std::string& answer, Completion completion = Completion::none);
  int input_error() const { return input_err_; }

  // The first failure to write standard output, or 0.
  int output_error() const { return output_err_; }

  // One line on standard error: "<program>: <what>", then « <file> » when
  // there is a file (a name from outside, shown escaped), then ": <reason>"
  // when there is an errno.
  void error(std::string_view what_utf8, std::string_view file = {}, int err = 0);
  // The same with a reason of the program's own.
  void error(std::string_view what_utf8, std::string_view file, std::string_view reason_utf8);
  // The name `bytes` from outside, shown escaped, in guillemets where the
  // locale's encoding has them, in plain double quotes where not (UTF-8).
  std::string quote(std::string_view bytes) const;
  // The name `bytes` from outside, shown escaped, without quotes.
  std::string shown(std::string_view bytes) const;
  // True when the locale's encoding has the guillemets « ».
  bool has_guillemets() const;
  // The error line of a failed step.
  void report(const io::IoFailure& failure);
  // The error line of a listing not made for want of memory; `file` is
  // named even when empty.
  void out_of_memory(std::string_view file) { write_error("не хватает памяти для листинга файла", file, {}, true); }

  const text::Codec& codec() const { return codec_; }

 private:
  // `reason` is in the locale's encoding already.
  void write_error(std::string_view what_utf8, std::string_view file, std::string_view reason, bool show_file);

  const text::Codec& codec_;
  std::string out_;      // pending output
  std::string scratch_;  // encoded text, reused
  int output_err_ = 0;
  int input_err_ = 0;
};

// The name the program's error lines begin with: "irga5dis", or
// "irga5asm" for the assembler. Set once, before anything is said.
void set_program_name(std::string_view name);
std::string_view program_name();

// A standard stream that was closed is not read as an empty input, nor
// written into nothing: true, with the error line, when the run reads
// standard input (`reads`) or writes standard output (`writes`) and that
// stream was closed when the program started.
bool refuse_closed_streams(Console& con, ClosedStreams closed, bool reads, bool writes);

// The error line of a run that ran out of memory outside any one listing.
void report_out_of_memory(Console& con);
// The same where even the console could not be made: a fixed line in
// UTF-8, written without taking memory.
void report_out_of_memory();
// From here on, a run that ends for want of memory, even of memory for
// the exception telling so, ends with that fixed line and status 1.
void report_out_of_memory_at_terminate();

}  // namespace irga5::console
