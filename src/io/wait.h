#pragma once
// Descriptors that the program is handed non-blocking. A parent (a test
// harness, a language runtime) may set O_NONBLOCK on a pipe or a terminal
// it then passes on; the flag belongs to the open file the parent shares, so
// the program leaves it as it is and waits in poll() instead of failing with
// EAGAIN.

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace irga5::io {

// True for the errno of a call that would have blocked.
inline bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), or has hung up
// or failed, which the next read or write then tells. Returns 0, EINTR when
// a signal came first, or the errno of poll().
int wait_ready(int fd, short events);

// read(2) to the end of the wait: goes on after an interrupted call, and
// waits on a non-blocking descriptor until something comes. Returns the
// count read, 0 at the end, or -1 with errno set.
ssize_t read_some(int fd, void* buf, std::size_t size);

}  // namespace irga5::io
