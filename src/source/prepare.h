#pragma once
// Source preparation: reads the simulator's text file and writes its digits
// to "tmpfile" in the current directory; the digit string is then streamed
// back from the very file this run wrote, through its own descriptor, never
// through the name that another run in the same directory may have taken
// over meanwhile.

#include <string>
#include <string_view>

#include "source/failure.h"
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
  // Reads from the open descriptor `fd`, which it then owns.
  void adopt(int fd);
  // Reads the next chunk into `chunk`; an empty chunk means the end.
  // Returns 0 or an errno.
  int next(std::string_view& chunk);

 private:
  int fd_ = -1;
  std::string buf_;
};

// Normalises the source `inputfile` into "tmpfile". "tmpfile" is replaced
// only once the whole source has been read and all its digits written, so a
// source that is "tmpfile" itself is read whole first. On success `digits`
// reads the committed "tmpfile" from its start.
IoFailure prepare_source(const std::string& inputfile, const text::Codec& codec, Reader& digits);

}  // namespace irga5::source
