#pragma once
// Where a listing's bytes go, chosen once for each listing: a new file
// that replaces whatever had its name once it is complete
// (replacing_file.h), or a descriptor written in place: standard output,
// a character device or a FIFO (descriptor_output.h). The bytes are
// written a block at a time (block_writer.h).

#include <string_view>

#include "io/block.h"

namespace irga5::io {

class Output {
 public:
  virtual ~Output() = default;
  // Appends bytes. Returns 0 or an errno.
  virtual int write(std::string_view bytes) = 0;
  // Writes what is pending and makes the output final: the file takes its
  // name, the descriptor the program opened is closed. Returns 0 or an
  // errno. An output destroyed without it leaves no new file behind.
  virtual int commit() = 0;
};

}  // namespace irga5::io
