#include "io/reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/wait.h"

namespace irga5::io {
namespace {

// 64 KiB a read: few system calls, and what is made from a chunk stays small.
constexpr std::size_t kChunk = 1 << 16;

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
  buf_.resize(kChunk);
  return 0;
}

void Reader::open_standard_input() {
  fd_ = STDIN_FILENO;
  owned_ = false;
  buf_.resize(kChunk);
}

void Reader::adopt(int fd, const struct stat& written) {
  if (owned_ && fd_ >= 0) close(fd_);
  fd_ = fd;
  owned_ = true;
  read_ = 0;
  written_ = written;
  adopted_ = true;
  buf_.resize(kChunk);
}

bool Reader::unchanged() const {
  struct stat now {};
  if (!adopted_ || fstat(fd_, &now) != 0) return false;
  return now.st_size == written_.st_size && now.st_mtim.tv_sec == written_.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == written_.st_mtim.tv_nsec && read_ == static_cast<std::uint64_t>(written_.st_size);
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
