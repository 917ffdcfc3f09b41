#pragma once
// Source preparation: reads the simulator's text file and writes its digits
// to "tmpfile" in the current directory; the digit string is then streamed
// back from the very file this run wrote, through its own descriptor, never
// through the name that another run in the same directory may have taken
// over meanwhile.

#include <sys/stat.h>

#include <cstdint>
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
  // Reads from the open descriptor `fd`, which it then owns: a file whose
  // status was `written` when this run finished writing it.
  void adopt(int fd, const struct stat& written);
  // Reads the next chunk into `chunk`; an empty chunk means the end.
  // Returns 0 or an errno.
  int next(std::string_view& chunk);
  // For an adopted file read to its end: true when what was read is what
  // was written, false when another program wrote to the file or cut it
  // meanwhile (through the name it has now).
  bool unchanged() const;

 private:
  int fd_ = -1;
  std::string buf_;
  std::uint64_t read_ = 0;  // bytes read so far
  struct stat written_ {};
  bool adopted_ = false;
};

// Normalises the source `inputfile` into "tmpfile". "tmpfile" is replaced
// only once the whole source has been read and all its digits written, so a
// source that is "tmpfile" itself is read whole first. On success `digits`
// reads the committed "tmpfile" from its start.
IoFailure prepare_source(const std::string& inputfile, const text::Codec& codec, Reader& digits);

}  // namespace irga5::source
