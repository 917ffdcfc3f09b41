#pragma once
// A scratch file: unnamed, in the directory for temporary files ($TMPDIR,
// else /tmp), never given a name, so no other program can reach it; it is
// written, then read back from its start as often as needed.

#include <cstdint>
#include <string_view>

#include "io/block_writer.h"
#include "io/new_file.h"

namespace irga5::io {

class ScratchFile {
 public:
  // Creates the file. Returns 0 or an errno.
  int open();
  bool is_open() const { return file_.fd() >= 0; }
  // Appends bytes. Returns 0 or an errno.
  int write(std::string_view bytes) { return out_.write(bytes); }
  // Takes back the last `count` bytes written. Returns 0 or an errno.
  int retract(std::uint64_t count) { return out_.retract(count); }
  // Bytes written so far.
  std::uint64_t size() const { return out_.size(); }
  // Writes what is pending and puts the read and write position at the
  // start. Returns 0 or an errno.
  int rewind();
  // Empties the file for the next bytes. Returns 0 or an errno.
  int clear();
  int fd() const { return file_.fd(); }

 private:
  NewFile file_;
  BlockWriter out_;
};

}  // namespace irga5::io
