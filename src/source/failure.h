#pragma once
// A failed step of the run's input or output: which step, which file, and
// the errno. The console turns it into the one error line of the run.

#include <cstdint>
#include <string>

namespace irga5 {

struct IoFailure {
  enum class Step : std::uint8_t {
    none,
    read_directory,  // listing the current directory
    read_input,      // the answers on standard input
    write_output,    // the console on standard output
    read_source,     // the source file
    write_tmpfile,   // "tmpfile"
    read_tmpfile,    // the digits taken back from "tmpfile"
    tmpfile_changed, // "tmpfile" written by another program while it was read back
    write_listing,   // the listing
  };
  Step step = Step::none;
  std::string file;  // the file's name as the user knows it; empty for the standard streams
  int err = 0;

  explicit operator bool() const { return step != Step::none; }
};

}  // namespace irga5
