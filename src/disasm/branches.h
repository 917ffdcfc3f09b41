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
// then taken into the ring a slice at a time, and the targets judged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "disasm/decode_loop.h"
#include "disasm/held_window.h"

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
  // 262144 records of 24 bytes and an index of 4 bytes for each drawn
  // arrow: 7 MB at most.
  static constexpr std::size_t kMaxBranches = 262144;
  // The margin has at most this many columns of arrows; an arrow that
  // finds none free is left out of the drawing (and counted).
  static constexpr int kMaxColumns = 16;

  explicit Branches(std::pmr::memory_resource* memory = std::pmr::get_default_resource()) : list(memory) {}

  std::pmr::vector<Branch> list;      // in the order of the branches' addresses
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

  // The room for the most branches is taken at once, from `memory`: only
  // what is used of it is ever touched, and the records are never moved.
  // With `arrows`, every arrow of a good target gets its column at the end.
  explicit BranchCollector(std::uint64_t bazovyjadres, bool arrows = true,
                           std::pmr::memory_resource* memory = std::pmr::get_default_resource());

  // Takes the next digits. False once the program is known to have more
  // than Branches::kMaxBranches branches (the rest is not looked at).
  bool push(std::string_view digits);
  // The digit string has ended: judges the last targets and gives the
  // arrows their columns. False when there were too many branches.
  bool finish();

  Branches& branches() { return b_; }

 private:
  // What a byte of the program is, for the targets that reach it.
  enum class ByteKind : std::uint8_t { single, first_of_two, no_line, second };
  struct Noting;

  // Walks `window` from the read position, noting the kinds of its bytes
  // and its branches, then takes what it found. Returns the digits consumed.
  std::size_t walk(std::string_view window, bool at_end);
  // Takes what the walk found in `digits`, the next digits of the digit
  // string: the digits and kinds into the ring, the branches into the
  // list, judging every target that can be judged.
  void fill_ring(std::string_view digits, bool at_end);
  void judge_up_to(std::uint64_t known);
  void judge(Branch& b) const;
  // Gives each arrow of a good target its column.
  void draw();

  // The ring keeps the kind and the digits of the last kRing bytes. Bytes
  // are taken a slice at a time, and a branch is judged once every byte it
  // can reach is in: the ring holds a slice and twice the reach.
  static constexpr std::size_t kRing = 8192;
  static constexpr std::size_t kSlice = 2048;
  static_assert(kRing >= kSlice + 2 * kReach + 8);

  Branches b_;
  bool arrows_;
  Counters counters_;
  HeldWindow held_;
  // What the walk found in the window it walked last.
  std::uint64_t first_ = 0;        // the byte of kinds_[0]
  std::unique_ptr<ByteKind[]> kinds_;  // of every byte of the instructions it completed
  std::size_t kinds_size_ = 0;
  std::size_t kinds_room_ = 0;
  std::vector<Branch> found_;      // their branches, `from` and `delta` only
  std::uint64_t digits_ = 0;       // digits of the digit string so far
  std::uint64_t ring_digits_ = 0;  // digits in the ring: the digit string up to here
  std::uint64_t known_ = 0;        // bytes whose kind is in the ring: all before this one
  std::size_t judged_ = 0;         // branches before this one have their verdict
  bool too_many_ = false;
  ByteKind kind_[kRing] = {};
  char digit_[4 * kRing] = {};
};

}  // namespace irga5::disasm
