#include "disasm/lister.h"

#include <algorithm>

namespace irga5::disasm {

void Lister::push(std::string_view digits, std::string& out) {
  if (held_size_ != 0) {
    // Complete the held digits with the first of the new ones, as many as
    // the next instruction's fetch window can take, and decode from there.
    char joined[16];
    const std::size_t taken = digits.size() < 8 ? digits.size() : 8;
    std::copy_n(held_, held_size_, joined);
    std::copy_n(digits.data(), taken, joined + held_size_);
    const std::size_t size = held_size_ + taken;
    const std::size_t used = decode_some({joined, size}, false, counters_, out);
    if (used < held_size_) {
      // Still short of a whole fetch window: all the new digits were taken.
      held_size_ = size - used;
      std::copy_n(joined + used, held_size_, held_);
      return;
    }
    digits.remove_prefix(used - held_size_);
    held_size_ = 0;
  }
  const std::size_t used = decode_some(digits, false, counters_, out);
  held_size_ = digits.size() - used;
  std::copy_n(digits.data() + used, held_size_, held_);
}

void Lister::finish(std::string& out) {
  decode_some({held_, held_size_}, true, counters_, out);
  held_size_ = 0;
}

}  // namespace irga5::disasm
