#pragma once
// The branches of a program: every instruction whose row has a computed
// target (row.h: a short hop, a forward or backward branch, a skip), found
// in a first walk over the digit string, with the verdict on its target
// and, for the margin of arrows, the column its arrow is drawn in.
//
// Memory grows with the number of branches only, one small record each: a
// target lies at most 1684 bytes from its branch (a forward branch over
// 16*99+99 bytes from the second byte), so the first walk keeps only the
// last few thousand bytes of the program to judge the targets, never a map
// of the whole program.
//
// The walk notes the kind of every byte and the branches; the bytes are
// then taken into the ring a slice at a time, and the targets judged, so
// the pieces of a long program are walked on two threads (walk_ahead.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <string>

#include "disasm/decode.h"
#include "disasm/near_order.h"
#include "disasm/walk.h"
#include "disasm/walk_ahead.h"

namespace irga5::disasm {

// Where a branch leads.
enum class Verdict : std::uint8_t {
  ok,            // to the first byte of a listed instruction
  inside,        // to the second byte of the two-byte instruction at target - 1
  no_line,       // to a byte that gives no line of the listing
  before_start,  // before the program's first byte
  past_end,      // after the program's last byte
};

struct Branch {
  std::uint64_t from = 0;  // byte offset of the branch instruction from the program's start
  std::int16_t delta = 0;  // target - from
  std::uint16_t column = 0;  // margin column of its arrow; kNoColumn: not drawn
  Verdict verdict = Verdict::ok;
  std::uint8_t code_size = 0;  // digits of the instruction at the target, for Verdict::ok
  char code[8] = {};           // its code groups, joined
  std::int64_t to() const { return static_cast<std::int64_t>(from) + delta; }
};

inline constexpr std::uint16_t kNoColumn = 0xFFFF;

struct Branches {
  // More branches than this in one program are refused rather than kept:
  // 262144 records of 24 bytes, and indexes of 4 bytes each for the arrows
  // and the cross-reference: 8 MB at most, and 1 MB more while the arrows
  // are given their columns during the first walk.
  static constexpr std::size_t kMaxBranches = 262144;
  // The margin has at most this many columns of arrows; an arrow that
  // finds none free is left out of the drawing (and counted).
  static constexpr int kMaxColumns = 16;

  std::vector<Branch> list;           // in the order of the branches' addresses
  std::vector<std::uint32_t> drawn;   // indexes into `list` of the drawn arrows, by their upper line
  int columns = 0;                    // the margin's width in arrow columns
  std::size_t left_out = 0;           // arrows not drawn: no column was free
  std::uint64_t bytes = 0;            // the program's length in bytes
};

// The first walk: collects the branches and judges their targets.
class BranchCollector {
 public:
  // The farthest a target lies from its branch, in bytes.
  static constexpr std::int64_t kReach = 1 + 16 * 99 + 99;

  // The digits of a piece walked on a thread of its own.
  static constexpr std::size_t kPiece = 1 << 17;

  // The room for the most branches is taken at once: only what is used of
  // it is ever touched, and the records are never moved. With `arrows`,
  // every arrow of a good target gets its column, as soon as the arrows
  // that begin before it are known. `piece`: as kPiece, a multiple of 4;
  // shorter ones let a test join many pieces.
  explicit BranchCollector(std::uint64_t bazovyjadres, bool arrows = true, std::size_t piece = kPiece)
      : arrows_(arrows), ahead_(bazovyjadres, piece) {
    b_.list.reserve(Branches::kMaxBranches);
    if (arrows_) b_.drawn.reserve(Branches::kMaxBranches);
    busy_to_.fill(-1);
  }

  // Takes the next digits. False once the program is known to have more
  // than Branches::kMaxBranches branches (the rest is not looked at).
  bool push(std::string_view digits);
  // The digit string has ended: judges the last targets and gives the
  // last arrows their columns. False when there were too many branches.
  bool finish();

  Branches& branches() { return b_; }

 private:
  friend class WalkAhead<BranchCollector>;

  // What a byte of the program is, for the targets that reach it.
  enum class ByteKind : std::uint8_t { single, first_of_two, no_line, second };

  // What the walk found in one piece of the digit string.
  struct Found {
    std::uint64_t first = 0;       // the byte of kinds[0]
    std::vector<ByteKind> kinds;   // of every byte of the instructions it completed
    std::vector<Branch> branches;  // their branches, `from` and `delta` only
    void clear(std::uint64_t at) {
      first = at;
      kinds.clear();
      branches.clear();
    }
  };
  struct Noting {
    ByteKind* kind;  // where the next kind goes
    std::vector<Branch>* branches;
    void operator()(const Fetch& f, const Decoded& d, std::uint64_t addressbyte);
  };
  // Walks `window` as Walk::some() does, noting what it finds in `found`.
  static std::size_t note(Found& found, std::string_view window, bool at_end, Counters& c);

  // For the walk on two threads (walk_ahead.h): a piece's walk notes what
  // it finds apart, and the walk from the start into found_.
  using Piece = Found;
  std::size_t walk_piece(Found& piece, std::string_view digits, bool at_end, Counters& c) const {
    piece.clear(c.addressbyte);
    return note(piece, digits, at_end, c);
  }
  std::size_t walk_here(std::string_view window, bool at_end, Counters& c) { return note(found_, window, at_end, c); }
  bool meets(const Found& piece, std::uint64_t byte) const;
  void take(Found& piece, const Counters& at);
  void walked(std::string_view digits, bool at_end);

  // Takes what the walk found in `digits`, the next digits of the digit
  // string: the digits and kinds into the ring, the branches into the
  // list, judging every target that can be judged.
  void fill_ring(std::string_view digits, bool at_end);
  void judge_up_to(std::uint64_t known);
  void judge(Branch& b) const;
  // Gives their columns to the arrows of the branches judged, up to those
  // that may still have arrows with a higher upper line after them.
  void draw_judged();
  void place(std::uint32_t i, std::int64_t top);

  // The ring keeps the kind and the digits of the last kRing bytes. Bytes
  // are taken a slice at a time, and a branch is judged once every byte it
  // can reach is in: the ring holds a slice and twice the reach.
  static constexpr std::size_t kRing = 8192;
  static constexpr std::size_t kSlice = 2048;
  static_assert(kRing >= kSlice + 2 * kReach + 8);

  Branches b_;
  Found found_;   // by the walk from the start, in the piece joined last
  // The arrows by their upper lines, waiting for their columns.
  bool arrows_;
  NearOrder tops_;
  std::size_t ordered_ = 0;  // branches before this one are in tops_, or have no arrow
  std::array<std::int64_t, Branches::kMaxColumns> busy_to_;  // the last line of each column's arrow
  std::uint64_t digits_ = 0;  // digits of the digit string so far
  std::uint64_t ring_digits_ = 0;  // digits in the ring: the digit string up to here
  std::uint64_t known_ = 0;  // bytes whose kind is in the ring: all before this one
  std::size_t judged_ = 0;   // branches before this one have their verdict
  bool too_many_ = false;
  ByteKind kind_[kRing] = {};
  char digit_[4 * kRing] = {};
  WalkAhead<BranchCollector> ahead_;  // last: its threads stop first
};

}  // namespace irga5::disasm
