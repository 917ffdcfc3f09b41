#pragma once
// Reads a file or a stream from start to end in large chunks.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace irga5::io {

class Reader {
 public:
  Reader() = default;
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Opens `path`. A FIFO is waited on until a writer opens it, as cat
  // waits. Returns 0 or an errno.
  int open(const char* path);
  // Reads from standard input, which stays open afterwards.
  void open_standard_input();
  // Reads from the open descriptor `fd`, which it then owns: a file whose
  // status was `written` when this run finished writing it.
  void adopt(int fd, const struct stat& written);
  // Reads the file open on `fd` from where it stands; the descriptor stays
  // the caller's (a scratch file read more than once).
  void attach(int fd);
  // Goes back to the start of a file, for a second reading. Returns 0 or
  // an errno (a pipe cannot go back).
  int rewind();
  // The descriptor being read, or -1.
  int fd() const { return fd_; }
  // The status of what is read, taken when it was opened (or written).
  const struct stat& status() const { return status_; }
  // Reads the next chunk into `chunk`; an empty chunk means the end. A
  // non-blocking descriptor (standard input as the parent left it) is
  // waited on. Returns 0 or an errno.
  int next(std::string_view& chunk);
  // For a regular file read to its end: true when what was read is the file
  // as it was when opened (or written), false when another program wrote to
  // it, cut it or put it back meanwhile. Size and mtime can be set back by
  // any writer; the change time, the inode and the device cannot. A stream
  // has no such status and is always taken as it came.
  bool unchanged() const;

 private:
  int fd_ = -1;
  bool owned_ = false;
  std::string buf_;
  std::uint64_t start_ = 0;  // offset where reading began
  std::uint64_t read_ = 0;   // bytes read so far
  struct stat status_ {};
  bool regular_ = false;
};

}  // namespace irga5::io
