#pragma once
// Bytes written to a descriptor in large blocks: few system calls, and a
// buffer that stays in the processor's cache, whatever the size of the file.

#include <cstdint>
#include <string>
#include <string_view>

namespace irga5::io {

class BlockWriter {
 public:
  // The descriptor written to; the writer does not own it.
  void attach(int fd) { fd_ = fd; }
  int fd() const { return fd_; }
  // Appends bytes. Returns 0 or an errno.
  int write(std::string_view bytes);
  // Takes back the last `count` bytes written; a regular file is cut.
  // Returns 0 or an errno.
  int retract(std::uint64_t count);
  // Hands everything pending to the descriptor. Returns 0 or an errno.
  int flush();
  // Bytes written so far, pending ones included.
  std::uint64_t size() const { return flushed_ + buf_.size(); }
  // Bytes handed to the descriptor so far.
  std::uint64_t flushed() const { return flushed_; }
  // Forgets what is pending and what was written, for a file cut to 0.
  void reset();

 private:
  int fd_ = -1;
  std::string buf_;
  std::uint64_t flushed_ = 0;  // bytes handed to the descriptor so far
};

}  // namespace irga5::io
