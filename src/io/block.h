#pragma once
// The size of a block: every stream of the program (a source read, the
// digits on their way, a listing written) goes through the system and
// through its stages in blocks of this size, few system calls a megabyte
// and a buffer that stays in the processor's cache.

#include <cstddef>

namespace irga5::io {

inline constexpr std::size_t kBlock = 1 << 17;

}  // namespace irga5::io
