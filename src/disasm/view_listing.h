#pragma once
// The listing with the views that help a person read a program: a margin
// of arrows from every branch to its target (--jumps), a note on each
// branch whose target is no listed instruction, the parts of the line in
// colours, a base address other than 0, and a cross-reference of the
// targets after the checksum lines (--xref). The lines themselves are the
// plain listing's (render.h); the margin goes before them and the note
// after. UTF-8, like the Listing.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "checksum/checksum.h"
#include "disasm/branches.h"
#include "disasm/walk.h"

namespace irga5::disasm {

struct ViewOptions {
  bool jumps = false;      // the margin of arrows
  bool ascii = false;      // arrows of ASCII characters instead of box drawing
  bool xref = false;       // the cross-reference after the checksum lines
  bool color = false;      // terminal colours
  std::uint64_t origin = 0;  // bazovyjadres

  // True when the branches must be collected first.
  bool checks() const { return jumps || xref; }
};

// The second walk: the lines, from the branches the first one collected.
class ViewListing {
 public:
  // `branches`: from a BranchCollector over the same digit string; only
  // read when opts.checks().
  ViewListing(const ViewOptions& opts, Branches& branches);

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
  template <bool colour>
  struct Visit {
    ViewListing* self;
    std::string* out;
    [[gnu::always_inline]] void operator()(const Fetch& f, const Decoded& d, std::uint64_t addressbyte) {
      self->line<colour>(f, d, addressbyte, *out);
    }
  };
  struct Live {  // an arrow drawn in a column of the margin
    std::int64_t lo = 0, hi = 0, to = 0;
    bool on = false;
  };

  template <bool colour>
  void line(const Fetch& f, const Decoded& d, std::uint64_t addressbyte, std::string& out);
  void find_note(std::uint64_t after);
  char* put_margin(char* w, std::int64_t at);
  char* put_margin_ends(char* w, std::int64_t at);
  void flush(std::string& out);
  char* put_note(char* w, const Branch& br) const;

  // Lines are assembled here and appended to the output in large pieces.
  static constexpr std::size_t kBatch = 1 << 15;
  char batch_[kBatch];
  char* w_ = batch_;

  ViewOptions opts_;
  Branches& b_;
  Walk walk_;
  checksum::Checksum sum_;
  // The first branch with a note at or after the current line, and its address.
  std::size_t next_note_ = 0;
  std::uint64_t note_at_ = std::numeric_limits<std::uint64_t>::max();
  std::size_t next_drawn_ = 0;   // the first arrow not yet begun
  Live live_[Branches::kMaxColumns];
  struct Xref {  // how far the cross-reference is written
    bool begun = false, done = false;
    std::size_t next = 0;  // the first branch of the next target
    std::size_t bad_branches = 0, targets = 0, bad_targets = 0;
  } xref_;
  // The margin of a line where no arrow begins or ends: the verticals of
  // the arrows that pass it. It holds for every line before `next_end_`.
  static constexpr std::size_t kPassingRoom = 96;
  char passing_[kPassingRoom] = {};
  std::size_t passing_size_ = 0;
  std::int64_t next_end_ = std::numeric_limits<std::int64_t>::min();
};

}  // namespace irga5::disasm
