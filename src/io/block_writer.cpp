#include "io/block_writer.h"

#include <unistd.h>

#include <cerrno>

#include "io/block.h"
#include "io/write_all.h"

namespace irga5::io {
int BlockWriter::write(std::string_view bytes) {
  if (bytes.size() >= kBlock) {
    // A large piece goes to the descriptor as it is, not copied through the buffer.
    if (int err = flush()) return err;
    flushed_ += bytes.size();
    return write_all(fd_, bytes);
  }
  // The buffer takes its room the first time it is needed: a writer that
  // is handed whole blocks never touches it. Every page the program
  // touches costs the system a fault.
  if (buf_.capacity() < kBlock) buf_.reserve(kBlock + kBlock / 2);
  buf_.append(bytes);
  return buf_.size() >= kBlock ? flush() : 0;
}

int BlockWriter::retract(std::uint64_t count) {
  if (count <= buf_.size()) {
    buf_.resize(buf_.size() - static_cast<std::size_t>(count));
    return 0;
  }
  count -= buf_.size();
  buf_.clear();
  flushed_ -= count < flushed_ ? count : flushed_;
  const auto size = static_cast<off_t>(flushed_);
  if (ftruncate(fd_, size) != 0 || lseek(fd_, size, SEEK_SET) < 0) return errno;
  return 0;
}

int BlockWriter::flush() {
  if (buf_.empty()) return 0;
  const int err = write_all(fd_, buf_);
  flushed_ += buf_.size();
  buf_.clear();
  return err;
}

void BlockWriter::reset() {
  buf_.clear();
  flushed_ = 0;
}

}  // namespace irga5::io
