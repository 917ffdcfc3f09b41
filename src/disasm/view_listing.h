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
#include "disasm/second_thread.h"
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
  ViewListing(const ViewOptions& opts, const Branches& branches);

  void push(std::string_view digits, std::string& out);
  // The same with the checksum left out: the caller gives the same digits
  // to sum() before finish_lines().
  void push_lines(std::string_view digits, std::string& out);
  // Where the text goes on from `out` (and `out` is left empty), or an
  // errno. Given, the lines of a window's second walk are not copied
  // after those of the first: the first's are handed on, and the
  // second's take their place.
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
  // Lines are assembled in a batch and appended to the output in large pieces.
  static constexpr std::size_t kBatch = 1 << 15;
  // How far two walks of a window cut in two are followed for a meeting
  // (split_decoder.h), in instructions of the second walk.
  static constexpr std::size_t kMaxSteps = 512;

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
    // Goes on from where `other` stands; the batch is not taken.
    void take_state(const Lines& other) { s_ = other.s_; }

    template <bool colour>
    void line(const Fetch& f, const Decoded& d, std::uint64_t addressbyte, std::string& out);
    void flush(std::string& out);
    // Bytes in the batch, not yet appended.
    std::size_t pending() const { return static_cast<std::size_t>(w_ - batch_); }

   private:
    void find_note(std::uint64_t after);
    char* put_margin(char* w, std::int64_t at);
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
    // The address column of the last line, and its address.
    AddressColumn address_{0};
    std::uint64_t address_at_ = 0;
    char batch_[kBatch];
    char* w_ = batch_;
  };

  template <bool colour>
  struct Visit {
    Lines* lines;
    std::string* out;
    [[gnu::always_inline]] void operator()(const Fetch& f, const Decoded& d, std::uint64_t addressbyte) {
      lines->line<colour>(f, d, addressbyte, *out);
    }
  };
  // Where an instruction's line begins in the text of a walk.
  struct Mark {
    std::uint64_t addressbyte;
    std::size_t offset;
  };
  template <bool colour>
  struct Marking {
    Lines* lines;
    std::string* out;
    std::vector<Mark>* marks;
    void operator()(const Fetch& f, const Decoded& d, std::uint64_t addressbyte) {
      marks->push_back({addressbyte, out->size() + lines->pending()});
      lines->line<colour>(f, d, addressbyte, *out);
    }
  };

  // One walk of `window` with `lines`, marking where the lines begin when `marks`.
  std::size_t walk_lines(Lines& lines, std::string_view window, bool at_end, Counters& c, std::string& out,
                         std::vector<Mark>* marks = nullptr);
  // The walk of `window`, on two threads when it is long.
  std::size_t walk_window(std::string_view window, bool at_end, Counters& c, std::string& out);

  ViewOptions opts_;
  const Branches& b_;
  Walk walk_;
  checksum::Checksum sum_;
  Lines lines_;
  CrossReference xref_;

  // The second walk of a window cut in two.
  std::unique_ptr<Lines> half_lines_;
  Counters half_counters_;
  std::string half_text_;
  HandOn hand_;
  int hand_err_ = 0;
  std::vector<Mark> marks_;
  SecondThread thread_;
};

}  // namespace irga5::disasm
