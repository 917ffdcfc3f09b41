#include "io/reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/block.h"
#include "io/wait.h"

namespace irga5::io {
namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

Reader::~Reader() {
  if (owned_ && fd_ >= 0) close(fd_);
}

int Reader::open(const char* path) {
  // A FIFO is read as cat reads it: the open waits until a writer comes,
  // and the reads then take all it writes. Opened without waiting, the
  // FIFO would read as empty at once, before any writer had connected.
  do {
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return errno;
  owned_ = true;
  if (fstat(fd_, &status_) != 0) return errno;
  regular_ = S_ISREG(status_.st_mode);
  buf_.resize(kBlock);
  return 0;
}

void Reader::open_standard_input() {
  fd_ = STDIN_FILENO;
  owned_ = false;
  if (fstat(fd_, &status_) == 0) regular_ = S_ISREG(status_.st_mode);
  // Standard input may have been read partly before the program started.
  const off_t at = regular_ ? lseek(fd_, 0, SEEK_CUR) : 0;
  start_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  buf_.resize(kBlock);
}

void Reader::adopt(int fd, const struct stat& written) {
  if (owned_ && fd_ >= 0) close(fd_);
  fd_ = fd;
  owned_ = true;
  read_ = 0;
  start_ = 0;
  status_ = written;
  regular_ = true;
  buf_.resize(kBlock);
}

bool Reader::unchanged() const {
  if (!regular_) return true;
  struct stat now {};
  if (fstat(fd_, &now) != 0) return false;
  if (now.st_dev != status_.st_dev || now.st_ino != status_.st_ino || now.st_size != status_.st_size ||
      !same_time(now.st_mtim, status_.st_mtim) || start_ + read_ != static_cast<std::uint64_t>(status_.st_size))
    return false;
  // A write whose mtime was set back still moved the change time. So does
  // the loss of the file's last name (another run took "tmpfile", an editor
  // saved the source under it anew), which leaves the bytes read as they
  // were: a file with no name left is taken as it is.
  return same_time(now.st_ctim, status_.st_ctim) || now.st_nlink == 0;
}

void Reader::attach(int fd) {
  if (owned_ && fd_ >= 0) close(fd_);
  fd_ = fd;
  owned_ = false;
  read_ = 0;
  start_ = 0;
  regular_ = false;  // the caller's own file: nothing to compare
  buf_.resize(kBlock);
}

int Reader::rewind() {
  if (lseek(fd_, 0, SEEK_SET) < 0) return errno;
  read_ = 0;
  return 0;
}

int Reader::next(std::string_view& chunk) {
  for (;;) {
    const ssize_t n = read_some(fd_, buf_.data(), buf_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      chunk = {};
      return errno;
    }
    chunk = std::string_view(buf_.data(), static_cast<std::size_t>(n));
    read_ += static_cast<std::uint64_t>(n);
    return 0;
  }
}

}  // namespace irga5::io
