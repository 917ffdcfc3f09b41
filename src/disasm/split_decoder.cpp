#include "disasm/split_decoder.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "disasm/decode.h"

namespace irga5::disasm {
namespace {

// The digits of the instruction at `pos`: 4 for a single byte, else 8.
std::size_t digits_at(std::string_view window, std::size_t pos) {
  return is_single_byte(window.substr(pos, 4)) ? 4 : 8;
}

// Where, in `text`, the first line whose address is at least `printaddress`
// begins; every line begins with its address.
std::size_t line_from(std::string_view text, std::uint64_t printaddress) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint64_t address = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), address);
    if (address >= printaddress) return at;
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return text.size();
}

}  // namespace

SplitDecoder::~SplitDecoder() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

bool SplitDecoder::have_worker() {
  if (!tried_) {
    tried_ = true;
    try {
      worker_ = std::thread(&SplitDecoder::work, this);
    } catch (const std::system_error&) {
      // No second thread to be had: every window is decoded here.
    }
  }
  return worker_.joinable();
}

void SplitDecoder::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || posted_; });
    if (stop_) return;
    posted_ = false;
    lock.unlock();
    half_.text.clear();
    half_.used = decode_some(half_.window, false, half_.counters, half_.text);
    lock.lock();
    done_ = true;
    changed_.notify_all();
  }
}

std::size_t SplitDecoder::decode(std::string_view window, bool at_end, Counters& c, std::string& out) {
  if (at_end || window.size() < kMinSplit || !have_worker()) return decode_some(window, at_end, c, out);

  // The cut, on a code group's edge; the second half is decoded as if an
  // instruction began there.
  const std::size_t cut = window.size() / 2 / 4 * 4;
  {
    std::lock_guard lock(mutex_);
    half_.window = window.substr(cut);
    half_.counters = c;
    half_.counters.address += cut;
    half_.counters.addressbyte += cut / 4;
    half_.counters.printaddress = half_.counters.addressbyte + half_.counters.bazovyjadres;
    posted_ = true;
    done_ = false;
  }
  changed_.notify_all();

  // Every instruction that begins before the cut: this walk stops at the
  // cut or one code group past it.
  const std::size_t first = decode_some(window.substr(0, cut + 4), false, c, out);
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
  }
  const std::size_t end = cut + half_.used;  // where the second walk stopped

  // Where the two walks meet: the one behind takes its next instruction.
  std::size_t a = first, b = cut;
  for (std::size_t steps = 0; a != b && a < end && b < end && steps < kMaxSteps; ++steps) {
    if (a < b)
      a += digits_at(window, a);
    else
      b += digits_at(window, b);
  }
  if (a != b || a >= end) return first + decode_some(window.substr(first), false, c, out);

  // This walk's lines up to the meeting, then the second walk's.
  decode_some(window.substr(first, a - first + 4), false, c, out);
  const std::string_view text = half_.text;
  out.append(text.substr(line_from(text, c.printaddress)));
  c = half_.counters;
  return end;
}

}  // namespace irga5::disasm
