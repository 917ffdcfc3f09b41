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
  // The descriptor being read, or -1.
  int fd() const { return fd_; }
  // Reads the next chunk into `chunk`; an empty chunk means the end. A
  // non-blocking descriptor (standard input as the parent left it) is
  // waited on. Returns 0 or an errno.
  int next(std::string_view& chunk);
  // For an adopted file read to its end: true when what was read is what
  // was written, false when another program wrote to the file or cut it
  // meanwhile (through the name it has now).
  bool unchanged() const;

 private:
  int fd_ = -1;
  bool owned_ = false;
  std::string buf_;
  std::uint64_t read_ = 0;  // bytes read so far
  struct stat written_ {};
  bool adopted_ = false;
};

}  // namespace irga5::io
