#pragma once
// The counters of the walk over the digit string (walk.h), and the decode
// loop of the plain listing: one listing line for every decoded
// instruction. The streaming form of it is the Lister (lister.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace irga5::disasm {

struct Counters {
  std::uint64_t address = 0;       // digits consumed: read position in the digit string
  std::uint64_t addressbyte = 0;   // bytes consumed
  std::uint64_t bazovyjadres = 0;  // base address, 0 for the whole run
  std::uint64_t printaddress = 0;  // addressbyte + bazovyjadres
};

// The counters after an instruction of `bytes` bytes (1 or 2).
inline void advance(Counters& c, std::uint64_t bytes) {
  c.address += 4 * bytes;
  c.addressbyte += bytes;
  c.printaddress = c.addressbyte + c.bazovyjadres;
}

// Decodes instructions from `window`, the digits that start at the read
// position `c.address`. Unless `at_end` is set, only instructions whose whole
// eight-digit fetch window lies inside `window` are decoded. Appends
// listing lines (UTF-8) to `out` and returns the number of digits consumed.
// Performance-critical: runs once per instruction of the program.
std::size_t decode_some(std::string_view window, bool at_end, Counters& c, std::string& out);

}  // namespace irga5::disasm
