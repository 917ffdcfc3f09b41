#include "io/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "io/wait.h"

namespace irga5::io {

int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (!would_block(errno)) return errno;
      // A non-blocking pipe or terminal that is full: on once its reader
      // has taken some.
      if (const int err = wait_ready(fd, POLLOUT); err != 0 && err != EINTR) return err;
      continue;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace irga5::io
