#pragma once
// The walk of the views: the digit string fed in pieces of any size, one
// decoded instruction at a time handed to a visitor with its fetch window
// and its address. The decode loop's counters are kept here the same way
// (decode_loop.h): one byte for a single-byte instruction, two for every
// other first byte, `printaddress` = `addressbyte` + `bazovyjadres`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disasm/decode.h"
#include "disasm/decode_loop.h"
#include "disasm/fetch.h"
#include "disasm/held_window.h"

namespace irga5::disasm {

// Visitor: void operator()(const Fetch& f, const Decoded& d, std::uint64_t addressbyte).
// The visitor may differ from one piece to the next (a listing with colours
// and one without), so it is a parameter of each call, not of the walk.
class Walk {
 public:
  explicit Walk(std::uint64_t bazovyjadres) { counters_.bazovyjadres = counters_.printaddress = bazovyjadres; }

  const Counters& counters() const { return counters_; }

  template <class Visitor>
  void push(std::string_view digits, Visitor& visit) {
    push_to(digits, [&](std::string_view window, bool at_end, Counters& c) { return some(window, at_end, c, visit); });
  }

  template <class Visitor>
  void finish(Visitor& visit) {
    finish_to([&](std::string_view window, bool at_end, Counters& c) { return some(window, at_end, c, visit); });
  }

  // The same with the walk over each window left to `walk(window, at_end,
  // counters)`, which returns the digits it consumed (a walk on two
  // threads, view_listing.cpp).
  template <class WalkWindow>
  void push_to(std::string_view digits, WalkWindow&& walk) {
    held_.push(digits, [&](std::string_view window, bool at_end) { return walk(window, at_end, counters_); });
  }
  template <class WalkWindow>
  void finish_to(WalkWindow&& walk) {
    held_.finish([&](std::string_view window, bool at_end) { return walk(window, at_end, counters_); });
  }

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

 private:
  Counters counters_;
  HeldWindow held_;
};

}  // namespace irga5::disasm
