#pragma once
// The cross-reference of a program's branches (--xref): every address that
// some branch reaches, in address order, with the instruction there or why
// there is none, and the addresses of the branches that reach it; then the
// count of branches and of targets that no listed instruction begins.
// It depends on the branches alone, not on the lines, so it may be made on
// a thread of its own while the lines are walked. UTF-8, like the Listing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disasm/branches.h"

namespace irga5::disasm {

class CrossReference {
 public:
  // `branches` is only read, and must not change while this is in use;
  // `origin` is the base address the listing shows.
  CrossReference(const Branches& branches, std::uint64_t origin) : b_(branches), origin_(origin) {}

  // Appends the next piece, about `piece` bytes and ending at a line end;
  // false once the last one has been appended.
  bool put(std::string& out, std::size_t piece = 1 << 15);

 private:
  const Branches& b_;
  std::int64_t origin_;
  // The branches by their targets, and by their own addresses where they
  // share one: indexes into the list, which stays in address order for the
  // lines.
  std::vector<std::uint32_t> order_;
  bool begun_ = false, done_ = false;
  std::size_t next_ = 0;  // in order_: the first branch of the next target
  std::size_t bad_branches_ = 0, targets_ = 0, bad_targets_ = 0;
};

}  // namespace irga5::disasm
