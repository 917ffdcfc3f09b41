#pragma once
// What both programs' command lines share: the one-line usage error, the
// name of an option as the user wrote it, getopt's own complaints in the
// programs' words, and an answer on standard output (--help, --version).

#include <string>
#include <string_view>

#include "console/console.h"

namespace irga5::console {

// A command line the program cannot use: one line naming the problem and
// where the help is. Returns the exit status 2.
int usage_error(Console& con, const std::string& problem);

// The option getopt_long has just looked at, as the user wrote it, for a
// message: a long one without its "=value", a short one as "-" and its
// letter (it may stand in a cluster). `arg` is the argument it was in.
std::string option_name(const std::string& arg);

// The usage error for what getopt_long returned as ':' (an argument
// missing) or '?' (an unknown option, or an argument where none goes).
int option_error(Console& con, int c, const std::string& arg);

// "-o" or "--output", as the option was written, for its messages.
inline std::string_view output_option(const std::string& arg) { return arg.starts_with("--") ? "--output" : "-o"; }

// Writes `text` on standard output (and what the caller wrote before it)
// and pushes it out. Returns 0, or 1 with the error line when standard
// output could not be written.
int answer(Console& con, std::string_view text);

}  // namespace irga5::console
