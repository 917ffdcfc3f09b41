#pragma once
// The digit string arrives in pieces of any size, but an instruction is
// decoded only when its whole eight-digit fetch window is at hand (or the
// string has ended). The digits from the read position on that do not yet
// make a window are held here until the next piece completes them: for the
// streaming lister, and for both readings of the views.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace irga5::disasm {

class HeldWindow {
 public:
  // Hands `digits` to `some(window, at_end)`, which decodes whole fetch
  // windows from the start of `window` and returns the digits it consumed;
  // first the held digits completed with the first of the new ones.
  template <class Some>
  void push(std::string_view digits, Some&& some) {
    if (size_ != 0) {
      char joined[16];
      const std::size_t taken = std::min<std::size_t>(digits.size(), 8);
      std::copy_n(held_, size_, joined);
      std::copy_n(digits.data(), taken, joined + size_);
      const std::size_t size = size_ + taken;
      const std::size_t used = some(std::string_view(joined, size), false);
      if (used < size_) {
        // Still short of a whole fetch window: all the new digits were taken.
        size_ = size - used;
        std::copy_n(joined + used, size_, held_);
        return;
      }
      digits.remove_prefix(used - size_);
      size_ = 0;
    }
    const std::size_t used = some(digits, false);
    size_ = digits.size() - used;
    std::copy_n(digits.data() + used, size_, held_);
  }
  // The digit string has ended: what is held is decoded as it is.
  template <class Some>
  void finish(Some&& some) {
    some(std::string_view(held_, size_), true);
    size_ = 0;
  }

 private:
  char held_[8] = {};  // fewer than eight digits from the read position on
  std::size_t size_ = 0;
};

}  // namespace irga5::disasm
