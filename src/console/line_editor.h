#pragma once
// Answers typed at a terminal, through libedit: the arrow keys, Home, End
// and Backspace edit the line, and where a file name is asked for, Tab
// completes it from the names in the directory. Used only when standard
// input and standard output are both a terminal; everywhere else the
// console reads the answer byte by byte.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/codec.h"

namespace irga5::console {

// What Tab completes in an answer.
enum class Completion {
  none,        // nothing: Tab rings the bell and leaves the line as it is
  file_names,  // names of files and directories, relative to the current one
};

// True when standard input and standard output are both a terminal.
bool at_terminal();

enum class Edited {
  given,     // a line was entered
  ended,     // input ended (Ctrl-D on an empty line)
  too_long,  // the line was longer than the limit
  failed,    // reading the terminal failed: `err` tells why
};

// Shows `prompt` (bytes in the locale's encoding) and reads one line at the
// terminal with editing. On `given`, `answer` holds the line in the
// locale's encoding, without its line end, as the byte reader gives it.
// The line is ended on the screen by Enter, so on every outcome but `ended`
// and `failed` the cursor is at the start of the next line. Writes no
// history anywhere: each answer starts from an empty line.
Edited edit_line(const text::Codec& codec, std::string_view prompt, Completion completion, std::size_t limit,
                 std::string& answer, int& err);

}  // namespace irga5::console
