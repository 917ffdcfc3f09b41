/*
 * Decodes a window in two halves and joins their text where both walks agree. The second walk
 * writes only half_text_ and half_counters_, which the first thread reads after waiting for it.
 */
#include "disasm/split_decoder.h"

#include <charconv>
#include <cstdint>

#include "disasm/decode.h"

namespace irga5::disasm {
namespace {

// Where, in `text`, the first line whose address is at least `printaddress`
// begins; every line of the plain listing begins with its address.
std::size_t line_from(std::string_view text, std::uint64_t printaddress) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint64_t address = 0;
    // Parsing stops at the first non-digit; a line without a number counts as address 0.
    std::from_chars(text.data() + at, text.data() + text.size(), address);
    if (address >= printaddress) return at;
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return text.size();
}

}  // namespace

Counters counters_after(Counters c, std::size_t digits) {
  c.address += digits;
  // Four digits make one byte: 8 digits add 8 to address but 2 to addressbyte.
  c.addressbyte += digits / 4;
  c.printaddress = c.addressbyte + c.bazovyjadres;
  return c;
}

std::size_t meeting_point(std::string_view window, std::size_t a, std::size_t b, std::size_t end,
                          std::size_t max_steps) {
  // The digits of the instruction at `pos`: 4 for a single byte, else 8.
  const auto digits_at = [window](std::size_t pos) { return is_single_byte(window.substr(pos, 4)) ? 4 : 8; };
  // Only the walk behind moves. With a at 16 and b at 12, a two-byte code takes b to 20, then a
  // single byte takes a to 20: they meet.
  for (std::size_t steps = 0; a != b && a < end && b < end && steps < max_steps; ++steps) {
    if (a < b)
      a += digits_at(a);
    else
      b += digits_at(b);
  }
  // A meeting at end is refused, as the second walk decoded nothing from there on.
  return a == b && a < end ? a : std::string_view::npos;
}

std::size_t SplitDecoder::decode(std::string_view window, bool at_end, Counters& c, std::string& out) {
  return walk_in_two(
      thread_, window, at_end, c, kMaxSteps,
      [&out](std::string_view part, bool last, Counters& k) { return decode_some(part, last, k, out); },
      [this](std::string_view half, const Counters& at_cut) {
        half_counters_ = at_cut;
        half_text_.clear();
        return decode_some(half, false, half_counters_, half_text_);
      },
      [](std::uint64_t) { return true; },
      [this, &out](Counters& k) {
        const std::string_view text = half_text_;
        // Here k stands at the meeting, so lines from the guessed start before it are dropped.
        // This must precede the assignment below, which moves k to where the second walk stopped.
        out.append(text.substr(line_from(text, k.printaddress)));
        k = half_counters_;
      });
}

}  // namespace irga5::disasm
