#pragma once
// The listing with the views that help a person read a program: a margin
// of arrows from every branch to its target (--jumps), a note on each
// branch whose target is no listed instruction, the parts of the line in
// colours, a base address other than 0, and a cross-reference of the
// targets after the checksum lines (--xref). The lines themselves are the
// plain listing's (render.h); the margin goes before them and the note
// after. UTF-8, like the Listing.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checksum/checksum.h"
#include "disasm/branches.h"
#include "disasm/cross_reference.h"
#include "disasm/render.h"
#include "disasm/walk.h"
#include "disasm/walk_ahead.h"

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
  // The digits of a piece walked on a thread of its own.
  static constexpr std::size_t kPiece = 1 << 15;

  // `branches`: from a BranchCollector over the same digit string; only
  // read when opts.checks(). `piece`: as kPiece, a multiple of 4; shorter
  // ones let a test join many pieces.
  ViewListing(const ViewOptions& opts, const Branches& branches, std::size_t piece = kPiece);

  void push(std::string_view digits, std::string& out);
  // The same with the checksum left out: the caller gives the same digits
  // to sum() before finish_lines().
  void push_lines(std::string_view digits, std::string& out);
  // Where the text goes on from `out` (and `out` is left empty), or an
  // errno. Given, the lines of a piece walked on another thread are not
  // copied after those before them: those are handed on, and the piece's
  // take their place.
  using HandOn = std::function<int()>;
  void hand_on_by(HandOn hand) { hand_ = std::move(hand); }
  // The first errno of hand_on_by's function, or 0.
  int hand_on_error() const { return hand_err_; }
  checksum::Checksum& sum() { return sum_; }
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
  friend class WalkAhead<ViewListing>;

  // Lines are assembled in a batch and appended to the output in large pieces.
  static constexpr std::size_t kBatch = 1 << 15;

  // Where an instruction's line begins in the text of a walk.
  struct Mark {
    std::uint64_t addressbyte;
    std::size_t offset;
  };

  struct Live {  // an arrow drawn in a column of the margin
    std::int64_t lo = 0, hi = 0, to = 0;
    bool on = false;
  };

  // The lines of one walk: what the margin and the notes keep from line to
  // line, and the batch the lines are assembled in.
  class Lines {
   public:
    Lines(const ViewOptions& opts, const Branches& branches) : opts_(opts), b_(branches) {}
    // The state of a walk whose first line is at the byte `at` or after
    // it, whatever came before: the margin and the note of a line depend
    // only on its address.
    void seek(std::uint64_t at);

    // Walks the instructions from the start of `window` as Walk::some()
    // does, appending their lines to `out` by way of the batch; marks
    // where each line begins when `marks`, `out` standing at `base` in
    // the text of the walk. Returns the digits consumed.
    template <bool colour, bool marking>
    std::size_t walk(std::string_view window, bool at_end, Counters& c, std::string& out, std::vector<Mark>* marks,
                     std::size_t base);
    void flush(std::string& out);
    // Bytes in the batch, not yet appended.
    std::size_t pending() const { return static_cast<std::size_t>(w_ - batch_); }

   private:
    void find_note(std::uint64_t after);
    char* put_margin_ends(char* w, std::int64_t at);
    char* put_note(char* w, const Branch& br) const;

    // The margin of a line where no arrow begins or ends: the verticals of
    // the arrows that pass it. It holds for every line before `next_end`.
    static constexpr std::size_t kPassingRoom = 96;
    struct State {
      // The first branch with a note at or after the current line, and its address.
      std::size_t next_note = 0;
      std::uint64_t note_at = std::numeric_limits<std::uint64_t>::max();
      std::size_t next_drawn = 0;  // the first arrow not yet begun
      Live live[Branches::kMaxColumns];
      char passing[kPassingRoom] = {};
      std::size_t passing_size = 0;
      std::int64_t next_end = std::numeric_limits<std::int64_t>::min();
    };

    const ViewOptions& opts_;
    const Branches& b_;
    State s_;
    // The address column of the instruction after the last one, and its address.
    AddressColumn address_{0};
    std::uint64_t address_at_ = 0;
    char batch_[kBatch];
    char* w_ = batch_;
  };

  // One walk of `window` with `lines`, marking where the lines begin when
  // `marks`, `out` standing at `base` in the text of the walk.
  std::size_t walk_lines(Lines& lines, std::string_view window, bool at_end, Counters& c, std::string& out,
                         std::vector<Mark>* marks = nullptr, std::size_t base = 0);

  // For the walk on two threads (walk_ahead.h): a piece's lines are made
  // apart, the lines of its first instructions marked, since the walk
  // from the start meets it among them; the walk from the start makes its
  // own into the output. The lines of the very first instructions, where
  // the walks meet almost always, are kept apart from the rest, so that
  // the rest is handed on as it is.
  struct Piece {
    std::uint64_t first = 0;  // the byte it begins at
    std::unique_ptr<Lines> lines;
    std::string head;  // the lines of its first kHead instructions or more
    std::string text;  // and of the rest
    std::vector<Mark> marks;
  };
  static constexpr std::size_t kHead = 32;
  std::size_t walk_piece(Piece& piece, std::string_view digits, bool at_end, Counters& c);
  std::size_t walk_here(std::string_view window, bool at_end, Counters& c);
  bool meets(const Piece& piece, std::uint64_t byte) const;
  void take(Piece& piece, const Counters& at);
  void walked(std::string_view, bool) {}

  ViewOptions opts_;
  const Branches& b_;
  checksum::Checksum sum_;
  Lines lines_;
  CrossReference xref_;
  std::string* out_ = nullptr;  // of the push going on
  HandOn hand_;
  int hand_err_ = 0;
  WalkAhead<ViewListing> ahead_;  // last: its threads stop first
};

}  // namespace irga5::disasm
