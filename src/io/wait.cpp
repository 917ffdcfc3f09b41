#include "io/wait.h"

#include <unistd.h>

namespace irga5::io {

int wait_ready(int fd, short events) {
  struct pollfd p {};
  p.fd = fd;
  p.events = events;
  if (poll(&p, 1, -1) < 0) return errno;
  // POLLNVAL: the descriptor is not open; poll() would say so for ever.
  return (p.revents & POLLNVAL) != 0 ? EBADF : 0;
}

ssize_t read_some(int fd, void* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (!would_block(errno)) return -1;
    if (const int err = wait_ready(fd, POLLIN); err != 0 && err != EINTR) {
      errno = err;
      return -1;
    }
  }
}

}  // namespace irga5::io
