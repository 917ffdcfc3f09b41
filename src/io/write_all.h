#pragma once
// Writing to a descriptor to the last byte.

#include <string_view>

namespace irga5::io {

// Writes all of `bytes` to the descriptor `fd`, going on after a short write
// or an interrupted call, and waiting on a non-blocking descriptor that is
// full. Returns 0 or an errno.
int write_all(int fd, std::string_view bytes);

}  // namespace irga5::io
