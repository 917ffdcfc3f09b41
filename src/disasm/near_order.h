#pragma once
// Puts in order the records of a list that is nearly in order already,
// while the list is still growing: the branches come in the order of their
// addresses, and the upper line of an arrow lies within a branch's reach
// of its address. So the records go into a ring of lists, one for each key
// of the last few thousand; a list is taken once no record still to come
// can have its key. The records are taken in order as the list grows,
// without waiting for its end to sort it.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace irga5::disasm {

class NearOrder {
 public:
  // The keys of the records waiting at once span fewer than this.
  static constexpr std::size_t kSpan = 4096;

  NearOrder() { first_.fill(kEnd); }

  // Adds record `i` (an index into the caller's list) with `key`, after those with the same key for which
  // `after(j)` holds (they come first), and before the rest. The keys of
  // the records waiting span fewer than kSpan.
  template <class After>
  void add(std::uint32_t i, std::int64_t key, After&& after) {
    if (i >= next_.size()) next_.resize(std::size_t{i} + 1);
    if (waiting_ == 0 || key < taken_) taken_ = key;
    const std::size_t at = list_of(key);
    filled_[at / 64] |= std::uint64_t{1} << (at % 64);
    std::uint32_t* link = &first_[at];
    while (*link != kEnd && after(*link)) link = &next_[*link];
    next_[i] = *link;
    *link = i;
    ++waiting_;
  }

  // Calls take(i, key) for every record with a key below `until`, in order:
  // only once no record still to be added has one.
  template <class Take>
  void take_before(std::int64_t until, Take&& take) {
    // In locals while the loop runs: `take` writes through pointers that
    // could otherwise alias them.
    std::int64_t taken = taken_;
    std::size_t waiting = waiting_;
    while (waiting != 0 && taken < until) {
      // The empty lists are passed over 64 at a time.
      const std::size_t at = list_of(taken);
      const std::uint64_t word = filled_[at / 64] >> (at % 64);
      if ((word & 1) == 0) {
        const std::int64_t skip = word == 0 ? static_cast<std::int64_t>(64 - at % 64) : std::countr_zero(word);
        taken = std::min(until, taken + skip);
        continue;
      }
      filled_[at / 64] &= ~(std::uint64_t{1} << (at % 64));
      std::uint32_t i = first_[at];
      first_[at] = kEnd;
      for (; i != kEnd; i = next_[i]) {
        --waiting;
        take(i, taken);
      }
      ++taken;
    }
    taken_ = taken;
    waiting_ = waiting;
  }

  template <class Take>
  void take_all(Take&& take) {
    take_before(std::numeric_limits<std::int64_t>::max(), take);
  }

 private:
  static constexpr std::uint32_t kEnd = 0xFFFFFFFF;
  static std::size_t list_of(std::int64_t key) { return static_cast<std::size_t>(static_cast<std::uint64_t>(key) % kSpan); }

  std::array<std::uint32_t, kSpan> first_;       // of each list, or kEnd
  std::array<std::uint64_t, kSpan / 64> filled_{};  // a bit for each list that is not empty
  std::vector<std::uint32_t> next_;              // the record after each in its list
  std::size_t waiting_ = 0;                      // records in the lists
  std::int64_t taken_ = 0;                       // of the waiting records, none has a key below this
};

}  // namespace irga5::disasm
