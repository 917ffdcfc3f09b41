#pragma once
// A failed read or write: what was being done, to which of the run's files
// or streams, under which name, and the errno. The floors above turn it into
// the one error line of the run; nothing here knows those words.

#include <cstdint>
#include <string>

namespace irga5::io {

struct IoFailure {
  enum class Op : std::uint8_t {
    none,
    read,
    write,
    changed,  // another program wrote the file while this run read it back
  };
  enum class Object : std::uint8_t {
    directory,        // the current directory, listed
    standard_input,
    standard_output,
    source,           // the simulator's text file
    intermediate,     // the digit string on its way to the listing
    listing,
  };
  Op op = Op::none;
  Object object = Object::source;
  std::string file;  // the file's name as the user knows it; empty for the standard streams
  int err = 0;

  explicit operator bool() const { return op != Op::none; }
};

}  // namespace irga5::io
