#pragma once
// The decode loop on two processors. Where an instruction begins is known
// only by decoding everything before it, but a decoding started at a wrong
// place soon falls into step with the right one: two walks that both
// reach one byte go on the same from there. So a long window is cut in
// two: a second thread decodes the second half as if an instruction began
// at the cut, while this one decodes the first half. Then the place where
// the two walks meet is found from the lengths of the instructions alone,
// and the second thread's lines from there on are the listing's. Where the
// walks do not meet soon (a long run of two-byte instructions that
// straddles the cut), the second half is decoded again here: the listing
// is always what one decode loop would make.

#include <cstddef>
#include <string>
#include <string_view>

#include "disasm/decode_loop.h"
#include "disasm/second_thread.h"

namespace irga5::disasm {

// Windows shorter than this are decoded by one thread alone.
inline constexpr std::size_t kMinSplit = 1 << 15;

// The cut of a window of `size` digits, on a code group's edge.
constexpr std::size_t split_cut(std::size_t size) { return size / 2 / 4 * 4; }

// The counters of an instruction that begins `digits` further on.
Counters counters_after(Counters c, std::size_t digits);

// Where two walks over `window`, one standing at `a` and one at `b`, first
// stand at the same place, the one behind taking its next instruction at
// each step: npos when they have not met within `max_steps` steps or
// before `end`, where the second walk stopped.
std::size_t meeting_point(std::string_view window, std::size_t a, std::size_t b, std::size_t end,
                          std::size_t max_steps);

// Walks `window` as one walk from its start would, on two threads where it
// is long enough (the same contract as decode_some()):
//   walk(window, at_end, c)   walks here from the start of `window`, with
//                             counters `c`, and returns the digits consumed;
//   second(half, at_cut)      walks the second half on the second thread as
//                             if an instruction began at its start, where
//                             the counters are `at_cut`, keeps what it
//                             makes, and returns the digits consumed;
//   meets(addressbyte)        says whether what the second walk kept can be
//                             taken from the instruction at that byte on;
//   join(c)                   takes it, from the byte `c` stands at, and
//                             leaves `c` where the second walk stopped.
// Where the walks do not meet within `max_steps`, the second half is walked
// again here.
template <class Walk, class Second, class Meets, class Join>
std::size_t walk_in_two(SecondThread& thread, std::string_view window, bool at_end, Counters& c,
                        std::size_t max_steps, Walk&& walk, Second&& second, Meets&& meets, Join&& join) {
  if (at_end || window.size() < kMinSplit || !thread.available()) return walk(window, at_end, c);

  const std::size_t cut = split_cut(window.size());
  const Counters at_cut = counters_after(c, cut);
  std::size_t second_used = 0;
  thread.post([&] { second_used = second(window.substr(cut), at_cut); });

  // Every instruction that begins before the cut: this walk stops at the
  // cut or one code group past it.
  const std::size_t first = walk(window.substr(0, cut + 4), false, c);
  thread.wait();
  const std::size_t end = cut + second_used;  // where the second walk stopped

  const std::size_t meet = meeting_point(window, first, cut, end, max_steps);
  if (meet == std::string_view::npos || !meets(c.addressbyte + (meet - first) / 4))
    return first + walk(window.substr(first), false, c);

  // This walk up to the meeting, then what the second one kept.
  walk(window.substr(first, meet - first + 4), false, c);
  join(c);
  return end;
}

class SplitDecoder {
 public:
  // How far the two walks are followed for a meeting, in instructions.
  static constexpr std::size_t kMaxSteps = 1 << 12;

  // What decode_some() does, with the same result.
  std::size_t decode(std::string_view window, bool at_end, Counters& c, std::string& out);

 private:
  // What the second walk made, and where it stopped.
  Counters half_counters_;
  std::string half_text_;
  SecondThread thread_;
};

}  // namespace irga5::disasm
