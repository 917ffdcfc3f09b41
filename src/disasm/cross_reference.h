#pragma once
// The cross-reference of a program's branches (--xref): every address that
// some branch reaches, in address order, with the instruction there or why
// there is none, and the addresses of the branches that reach it; then the
// count of branches and of targets that no listed instruction begins.
// With the user's names, a named address has its name beside its number:
// the target's, and the one the words of a target inside an instruction
// end in. It depends on the branches (and the names) alone. It is made a piece at a time, so that
// the text of a large program's cross-reference is never held whole.
// UTF-8, like the Listing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "disasm/branches.h"
#include "disasm/view_options.h"
#include "disasm/window_sort.h"

namespace irga5::disasm {

class CrossReference {
 public:
  // `branches` is only read, and must not change while this is in use;
  // `origin` is the base address the listing shows; `names`, when not
  // null, the user's names of addresses, likewise.
  CrossReference(const Branches& branches, std::uint64_t origin, const SymbolNames* names = nullptr)
      : b_(branches), origin_(origin), names_(names) {}

  // Appends the next piece: the lines of a few thousand branches, the
  // heading before the first and the counts after the last; each ends at
  // a line end. False once the last one has been appended.
  bool put(std::string& out);

 private:
  // Branches in a piece, the last target's all kept together.
  static constexpr std::size_t kPieceBranches = 2048;
  const Branches& b_;
  std::int64_t origin_;
  const SymbolNames* names_;
  std::string long_head_;  // the head of a line whose names are longer than a batch
  // The branches in the order of their targets, a window at a time.
  WindowSort in_order_;
  std::span<const WindowSort::Item> ready_;
  std::size_t at_ = 0;  // the next of ready_
  bool begun_ = false;
  bool done_ = false;
  std::size_t bad_branches_ = 0, targets_ = 0, bad_targets_ = 0;
};

}  // namespace irga5::disasm
