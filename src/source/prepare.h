#pragma once
// Source preparation: reads the simulator's text file and writes its digits
// to "tmpfile" in the current directory; the digit string is then streamed
// back from "tmpfile".

#include <string>
#include <string_view>

#include "text/codec.h"

namespace irga5::source {

inline constexpr const char* kTmpfile = "tmpfile";

// Reads a file from start to end in large chunks.
class Reader {
 public:
  Reader() = default;
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Opens `path`. A FIFO without a writer reads as empty instead of blocking.
  // Returns 0 or an errno.
  int open(const char* path);
  // Reads the next chunk into `chunk`; an empty chunk means the end.
  // Returns 0 or an errno.
  int next(std::string_view& chunk);

 private:
  int fd_ = -1;
  std::string buf_;
};

// What failed, for the one-line error message.
struct Failure {
  enum class What { none, read_source, write_tmpfile } what = What::none;
  int err = 0;
  explicit operator bool() const { return what != What::none; }
};

// Normalises the source `inputfile` into "tmpfile". "tmpfile" is replaced
// only once the whole source has been read and all its digits written, so a
// source that is "tmpfile" itself is read whole first.
Failure prepare_source(const std::string& inputfile, const text::Codec& codec);

}  // namespace irga5::source
