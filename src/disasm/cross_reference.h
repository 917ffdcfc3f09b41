#pragma once
// The cross-reference of a program's branches (--xref): every address that
// some branch reaches, in address order, with the instruction there or why
// there is none, and the addresses of the branches that reach it; then the
// count of branches and of targets that no listed instruction begins.
// It depends on the branches alone. It is made a piece at a time, so that
// the text of a large program's cross-reference is never held whole.
// UTF-8, like the Listing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "disasm/branches.h"

namespace irga5::disasm {

class CrossReference {
 public:
  // `branches` is only read, and must not change while this is in use;
  // `origin` is the base address the listing shows.
  CrossReference(const Branches& branches, std::uint64_t origin) : b_(branches), origin_(origin) {}

  // Appends the next piece: the lines of a few thousand branches, the
  // heading before the first and the counts after the last; each ends at
  // a line end. False once the last one has been appended.
  bool put(std::string& out);

 private:
  // Branches in a piece, the last target's all kept together.
  static constexpr std::size_t kPieceBranches = 2048;
  // A branch waiting for its line: its target, then its place in the list
  // (which is in address order: a lower place is a lower address).
  using Waiting = std::pair<std::int64_t, std::uint32_t>;

  // Takes into the queue every branch that may reach `to` or below.
  void take_up_to(std::int64_t to);

  const Branches& b_;
  std::int64_t origin_;
  // The branches come in the order of their addresses, and a target lies
  // at most BranchCollector::kReach bytes from its branch: they are put in
  // the order of their targets through a queue that holds only those near
  // the line being made, never all of them.
  std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> waiting_;
  std::size_t next_ = 0;  // the first branch of the list not yet in the queue
  bool begun_ = false;
  bool done_ = false;
  std::size_t bad_branches_ = 0, targets_ = 0, bad_targets_ = 0;
};

}  // namespace irga5::disasm
