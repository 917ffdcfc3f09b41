#pragma once
// The listing with the views that help a person read a program: a margin
// of arrows from every branch to its target (--jumps), a note on each
// branch whose target is no listed instruction (and, with the user's
// names, on each whose target has one), the parts of the line in
// colours, a base address other than 0, and a cross-reference of the
// targets after the checksum lines (--xref). The lines themselves are the
// plain listing's (render.h); the margin goes before them and the note
// after. UTF-8, like the Listing.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "checksum/checksum.h"
#include "disasm/address_column.h"
#include "disasm/branches.h"
#include "disasm/cross_reference.h"
#include "disasm/decode_loop.h"
#include "disasm/held_window.h"
#include "disasm/view_options.h"

namespace irga5::disasm {

// The second reading: the lines, from the branches the first one collected.
class ViewListing {
 public:
  // `branches`: from a BranchCollector over the same digit string; only
  // read when opts.checks(), and not changed while this is in use.
  ViewListing(const ViewOptions& opts, const Branches& branches);

  // Takes the next digits of the digit string and appends the lines they
  // complete.
  void push(std::string_view digits, std::string& out);
  // Appends the last lines, the checksum lines, the count of arrows left
  // out and the cross-reference.
  void finish(std::string& out);

  // The same in pieces, so that the cross-reference of a large program
  // need not be held whole: finish_lines() appends all but the
  // cross-reference, then each put_xref() the next piece of it, until one
  // returns false. Every piece ends at a line end.
  void finish_lines(std::string& out);
  bool put_xref(std::string& out);

 private:
  template <class Paint>
  struct Line;

  // An arrow drawn in a column of the margin.
  struct Live {
    std::int64_t lo = 0, hi = 0, to = 0;
    bool on = false;
  };

  std::size_t walk(std::string_view window, bool at_end, std::string& out);
  void find_note(std::uint64_t after);
  char* put_margin_ends(char* w, std::int64_t at);
  char* put_note(char* w, const Branch& br) const;
  char* put_named_note(char* w, const Branch& br) const;
  [[gnu::noinline]] char* end_with_named_note(char* w, char* batch, std::string& out, const Branch& br) const;

  ViewOptions opts_;
  const Branches& b_;
  checksum::Checksum sum_;
  Counters counters_;
  HeldWindow held_;
  CrossReference xref_;

  // What the margin and the notes keep from line to line.
  // The first branch with a note at or after the current line, and its address.
  std::size_t next_note_ = 0;
  std::uint64_t note_at_ = std::numeric_limits<std::uint64_t>::max();
  std::size_t next_drawn_ = 0;  // the first arrow not yet begun
  Live live_[Branches::kMaxColumns];
  // The margin of a line where no arrow begins or ends: the verticals of
  // the arrows that pass it. It holds for every line before `next_end_`.
  static constexpr std::size_t kPassingRoom = 96;
  char passing_[kPassingRoom] = {};
  std::size_t passing_size_ = 0;
  std::int64_t next_end_ = std::numeric_limits<std::int64_t>::min();
  AddressColumn address_;  // of the next instruction
};

}  // namespace irga5::disasm
