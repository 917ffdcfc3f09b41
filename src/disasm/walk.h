#pragma once
// The walk over the digit string: fetch the window at the read position,
// decode it, hand the instruction to a visitor, step one byte for a
// single-byte instruction and two for every other first byte. The plain
// listing (decode_loop.cpp), the first reading of the views (branches.cpp)
// and their lines (view_listing.cpp) are what the visitor does; the rule
// of where the next instruction begins is written here alone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disasm/decode.h"
#include "disasm/decode_loop.h"
#include "disasm/fetch.h"

namespace irga5::disasm {

// Walks the instructions from the start of `window`, whose first digit is
// the read position of `counters`: only those whose whole eight-digit fetch
// window lies inside it, unless `at_end`. For each one calls
//   visitor(const Fetch& f, const Decoded& d, std::uint64_t addressbyte)
// with the byte offset of its first byte. Returns the digits consumed.
//
// The counters and the visitor are local copies while the loop runs, so
// that they stay in registers; a visitor is therefore small: pointers and
// counters.
// Performance-critical: runs once per instruction of the program.
template <class Visitor>
std::size_t walk(std::string_view window, bool at_end, Counters& counters, Visitor& visitor) {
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

}  // namespace irga5::disasm
