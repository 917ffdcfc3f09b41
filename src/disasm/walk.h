#pragma once
// The walk of the views over a window of the digit string: one decoded
// instruction at a time handed to a visitor with its fetch window and its
// address. The decode loop's counters are kept the same way
// (decode_loop.h): one byte for a single-byte instruction, two for every
// other first byte, `printaddress` = `addressbyte` + `bazovyjadres`. The
// pieces a long string is cut into are walked on two threads
// (walk_ahead.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disasm/decode.h"
#include "disasm/decode_loop.h"
#include "disasm/fetch.h"

namespace irga5::disasm {

// Visitor: void operator()(const Fetch& f, const Decoded& d, std::uint64_t addressbyte).
struct Walk {
  // Walks the instructions from the start of `window`, whose first digit
  // is the read position of `counters`: only those whose whole fetch
  // window lies inside it, unless `at_end`. Returns the digits consumed.
  // Performance-critical: runs once per instruction of the program.
  template <class Visitor>
  static std::size_t some(std::string_view window, bool at_end, Counters& counters, Visitor& visitor) {
    // The counters and the visitor live in local copies while the loop
    // runs: the visitor writes through pointers, which could otherwise
    // alias them, so that they would be stored and loaded again for every
    // instruction.
    Counters c = counters;
    Visitor visit = visitor;
    const std::size_t n = window.size();
    std::size_t pos = 0;
    while (pos < n && (at_end || n - pos >= 8)) {
      const Fetch f = fetch_at(window, pos, static_cast<std::int64_t>(c.printaddress));
      const Decoded d = decode(f);
      visit(f, d, c.addressbyte);
      const std::uint64_t bytes = d.single_byte ? 1 : 2;
      advance(c, bytes);
      pos += 4 * bytes;
    }
    counters = c;
    visitor = visit;
    return std::min(pos, n);
  }
};

}  // namespace irga5::disasm
