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

class SplitDecoder {
 public:
  // How far the two walks are followed for a meeting, in instructions.
  static constexpr std::size_t kMaxSteps = 1 << 12;

  // What decode_some() does, with the same result.
  std::size_t decode(std::string_view window, bool at_end, Counters& c, std::string& out);

 private:
  // The second half and what came of it.
  std::string_view half_;
  Counters half_counters_;
  std::string half_text_;
  std::size_t half_used_ = 0;
  SecondThread thread_;
};

}  // namespace irga5::disasm
