#pragma once
// Puts the branches of a program in the order of a key that lies near a
// branch's own address: its target, or the upper line of its arrow, which
// is at most BranchCollector::kReach bytes below it. The branches come in
// the order of their addresses, so they are sorted a window at a time: the
// next few thousand with those left over from the window before, handed on
// up to where no branch still to come can reach. Memory holds a window,
// never a sorted copy of all the branches.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "disasm/branches.h"

namespace irga5::disasm {

class WindowSort {
 public:
  // A branch to be put in order: its key, then what orders those with the
  // same key, with its place in the list in the low 18 bits.
  using Item = std::pair<std::int64_t, std::uint32_t>;
  static constexpr std::uint32_t kPlace = (1 << 18) - 1;
  static_assert(Branches::kMaxBranches <= kPlace + 1);

  // The next branches in order, as many as are known to come before every
  // branch still to come; empty once there are none. `item(i)` makes the
  // item of branch i of `list`, or returns false for a branch left out.
  template <class ItemOf>
  std::span<const Item> next(const std::pmr::vector<Branch>& list, ItemOf&& item_of) {
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(ready_));
    ready_ = 0;
    while (ready_ == 0 && (taken_ < list.size() || !window_.empty())) {
      const std::size_t end = std::min(list.size(), taken_ + kWindow);
      for (; taken_ < end; ++taken_) {
        Item item;
        if (item_of(taken_, item)) window_.push_back(item);
      }
      std::sort(window_.begin(), window_.end());
      // No branch still to come has a key below this.
      const std::int64_t below = taken_ < list.size()
                                     ? static_cast<std::int64_t>(list[taken_].from) - BranchCollector::kReach
                                     : std::numeric_limits<std::int64_t>::max();
      ready_ = static_cast<std::size_t>(
          std::lower_bound(window_.begin(), window_.end(), Item{below, 0}) - window_.begin());
    }
    return {window_.data(), ready_};
  }

 private:
  static constexpr std::size_t kWindow = 4096;  // branches taken in at once

  std::vector<Item> window_;  // sorted; its first ready_ handed on
  std::size_t ready_ = 0;
  std::size_t taken_ = 0;  // branches of the list before this one are in
};

}  // namespace irga5::disasm
