#pragma once
// The console: the program's texts (UTF-8 inside) go out in the locale's
// encoding; the user's answers come in as the bytes typed.

#include <string>
#include <string_view>

#include "text/codec.h"

namespace irga5::console {

class Console {
 public:
  explicit Console(const text::Codec& codec) : codec_(codec) {}

  // Writes program text, converted to the locale's encoding.
  void text(std::string_view utf8);
  // Writes bytes as they are (a file name the user typed).
  void raw(std::string_view bytes);
  // Writes program text and a line end.
  void line(std::string_view utf8 = {}) {
    text(utf8);
    raw("\n");
  }
  // Writes a prompt and reads the answer: the next input line without its
  // line end ("\n", or "\r\n"). Returns false, after ending the prompt's
  // line, when input ended before anything was typed.
  bool ask(std::string_view prompt_utf8, std::string& answer);
  // Pushes everything written so far to the terminal or pipe.
  void flush();

  // One line on standard error: "irga5dis: <what> «<name>»: <reason>".
  void error(std::string_view what_utf8, std::string_view name, int err);

  const text::Codec& codec() const { return codec_; }

 private:
  const text::Codec& codec_;
  std::string scratch_;
};

}  // namespace irga5::console
