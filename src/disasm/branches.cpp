#include "disasm/branches.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "disasm/render.h"
#include "disasm/walk.h"
#include "disasm/window_sort.h"

namespace irga5::disasm {

// Notes the kind of every byte and the branches.
// Performance-critical: runs once per instruction of the program. Inlined
// into the walk, so that nothing of the decoded instruction that it does
// not look at (the characters) is worked out.
struct BranchCollector::Noting {
  ByteKind* kind;  // where the next kind goes
  std::vector<Branch>* branches;

  [[gnu::always_inline]] void operator()(const Fetch& f, const Decoded& d, std::uint64_t addressbyte) {
    // Both kinds are written, the second one to be overwritten after a
    // single byte: fewer branches the processor has to guess.
    kind[0] = d.single_byte ? ByteKind::single : d.row != nullptr ? ByteKind::first_of_two : ByteKind::no_line;
    kind[1] = ByteKind::second;
    kind += d.single_byte ? 1 : 2;
    if (d.single_byte || d.row == nullptr) return;
    const Field field = target_field(*d.row);
    if (field == Field::none) return;
    // The value the listing shows, less the instruction's own address.
    Branch br;
    br.from = addressbyte;
    br.delta = static_cast<std::int16_t>(computed_value(field, {f.B2, f.A2, f.printaddress}) - f.printaddress);
    branches->push_back(br);
  }
};

BranchCollector::BranchCollector(std::uint64_t bazovyjadres, bool arrows, std::pmr::memory_resource* memory)
    : b_(memory), arrows_(arrows) {
  b_.list.reserve(Branches::kMaxBranches);
  counters_.bazovyjadres = counters_.printaddress = bazovyjadres;
}

std::size_t BranchCollector::walk(std::string_view window, bool at_end) {
  // Room for a kind for every byte of the window, and for the one or two
  // of an instruction whose group is cut short at the end.
  first_ = counters_.addressbyte;
  const std::size_t room = window.size() / 4 + 2;
  if (kinds_room_ < room) {
    kinds_ = std::make_unique_for_overwrite<ByteKind[]>(room);
    kinds_room_ = room;
  }
  found_.clear();
  Noting noting{kinds_.get(), &found_};
  const std::size_t used = disasm::walk(window, at_end, counters_, noting);
  kinds_size_ = static_cast<std::size_t>(noting.kind - kinds_.get());
  fill_ring(window.substr(0, used), at_end);
  return used;
}

bool BranchCollector::push(std::string_view digits) {
  if (too_many_) return false;
  digits_ += digits.size();
  held_.push(digits, [this](std::string_view window, bool at_end) { return walk(window, at_end); });
  return !too_many_;
}

namespace {

// Copies `n` bytes from `from` into the ring `ring` of `size` bytes, the
// first of them to the place of the `at`th byte ever written to it: in two
// pieces where the ring wraps. `n` is at most `size`.
void to_ring(void* ring, std::size_t size, std::uint64_t at, const void* from, std::size_t n) {
  auto* r = static_cast<unsigned char*>(ring);
  const auto* f = static_cast<const unsigned char*>(from);
  const auto start = static_cast<std::size_t>(at % size);
  const std::size_t first = std::min(n, size - start);
  // Nothing to copy happens at the end of the source, where `from` may be
  // the null pointer of an empty view, which memcpy must not be given.
  if (first != 0) std::memcpy(r + start, f, first);
  if (n != first) std::memcpy(r, f + first, n - first);
}

}  // namespace

void BranchCollector::fill_ring(std::string_view digits, bool at_end) {
  if (too_many_) return;
  const std::uint64_t kinds_end = first_ + kinds_size_;
  std::size_t next_branch = 0;
  do {
    // The next slice of digits into the ring (its two ends meet at the end
    // of digit_).
    const std::string_view slice = digits.substr(0, 4 * kSlice);
    digits.remove_prefix(slice.size());
    to_ring(digit_, sizeof digit_, ring_digits_, slice.data(), slice.size());
    ring_digits_ += slice.size();
    // The kinds of the bytes whose digits are all in; at the end, of the
    // last one too, though its group is cut short.
    const std::uint64_t whole = at_end && digits.empty() ? (ring_digits_ + 3) / 4 : ring_digits_ / 4;
    const std::uint64_t known = std::min(kinds_end, whole);
    if (known > known_) {
      const auto n = static_cast<std::size_t>(known - known_);
      to_ring(kind_, kRing, known_, kinds_.get() + (known_ - first_), n);
      known_ = known;
    }
    for (; next_branch < found_.size() && found_[next_branch].from < known_; ++next_branch) {
      if (b_.list.size() == Branches::kMaxBranches) {
        too_many_ = true;
        return;
      }
      b_.list.push_back(found_[next_branch]);
    }
    judge_up_to(known_);
  } while (!digits.empty());
}

// Judges every branch none of whose reachable bytes lies at or after
// `known`: the byte after the target too, the second byte of an
// instruction that begins there.
void BranchCollector::judge_up_to(std::uint64_t known) {
  while (judged_ < b_.list.size() &&
         static_cast<std::int64_t>(b_.list[judged_].from) + kReach + 1 < static_cast<std::int64_t>(known)) {
    judge(b_.list[judged_++]);
  }
}

void BranchCollector::judge(Branch& br) const {
  const std::int64_t to = br.to();
  if (to < 0) {
    br.verdict = Verdict::before_start;
    return;
  }
  if (static_cast<std::uint64_t>(to) >= b_.bytes && b_.bytes != 0) {
    br.verdict = Verdict::past_end;
    return;
  }
  // The code group of a byte, as it stands: cut short or empty at the end.
  const auto group = [this](std::uint64_t byte, char* w) {
    const std::uint64_t at = 4 * byte;
    const auto size = static_cast<std::size_t>(at < ring_digits_ ? std::min<std::uint64_t>(4, ring_digits_ - at) : 0);
    std::memcpy(w, digit_ + 4 * byte % sizeof digit_, size);
    return static_cast<std::uint8_t>(size);
  };
  const auto t = static_cast<std::uint64_t>(to);
  switch (kind_[t % kRing]) {
    case ByteKind::single:
      br.verdict = Verdict::ok;
      br.code_size = group(t, br.code);
      return;
    case ByteKind::first_of_two:
      br.verdict = Verdict::ok;
      br.code_size = group(t, br.code);
      br.code_size = static_cast<std::uint8_t>(br.code_size + group(t + 1, br.code + br.code_size));
      return;
    case ByteKind::no_line:
      br.verdict = Verdict::no_line;
      return;
    case ByteKind::second:
      br.verdict = kind_[(t + kRing - 1) % kRing] == ByteKind::first_of_two ? Verdict::inside : Verdict::no_line;
      return;
  }
}

bool BranchCollector::finish() {
  if (too_many_) return false;
  // What is left is decoded as it stands.
  held_.finish([this](std::string_view window, bool at_end) { return walk(window, at_end); });
  if (too_many_) return false;
  b_.bytes = (digits_ + 3) / 4;
  // Judged while `bytes` was still 0, the earlier ones could not lie past the end.
  if (b_.bytes == 0) b_.bytes = 1;
  while (judged_ < b_.list.size()) judge(b_.list[judged_++]);
  kinds_.reset();
  kinds_room_ = 0;
  found_ = {};
  if (arrows_) draw();
  return true;
}

namespace {

// The line of an arrow's upper end: the branch or its target, whichever comes first.
std::int64_t arrow_top(const Branch& br) { return std::min<std::int64_t>(br.to(), static_cast<std::int64_t>(br.from)); }

}  // namespace

// Gives each arrow the leftmost column that is free over all its lines;
// the arrows are taken by their upper line, longer ones first, so an arrow
// that encloses another stands to the left of it. The arrows left out for
// want of a free column are counted.
void BranchCollector::draw() {
  const std::pmr::vector<Branch>& list = b_.list;
  // An arrow's length is at most kReach, 11 bits, above its place.
  static_assert(kReach < (1 << 11));
  const auto arrow = [&list](std::size_t i, WindowSort::Item& item) {
    const Branch& br = list[i];
    if (br.verdict != Verdict::ok) return false;
    const auto longer_first = static_cast<std::uint32_t>((1 << 11) - 1 - std::abs(br.delta));
    item = {arrow_top(br), longer_first << 18 | static_cast<std::uint32_t>(i)};
    return true;
  };
  b_.drawn.reserve(list.size());
  // The last line of each column's arrow.
  std::array<std::int64_t, Branches::kMaxColumns> busy_to;
  busy_to.fill(-1);
  WindowSort in_order;
  for (auto ready = in_order.next(list, arrow); !ready.empty(); ready = in_order.next(list, arrow)) {
    for (const WindowSort::Item& item : ready) {
      const std::uint32_t i = item.second & WindowSort::kPlace;
      Branch& br = b_.list[i];
      const std::int64_t top = item.first;
      br.column = kNoColumn;
      for (int c = 0; c < Branches::kMaxColumns; ++c) {
        if (busy_to[static_cast<std::size_t>(c)] < top) {
          busy_to[static_cast<std::size_t>(c)] = top + std::abs(br.delta);
          br.column = static_cast<std::uint16_t>(c);
          b_.columns = std::max(b_.columns, c + 1);
          b_.drawn.push_back(i);
          break;
        }
      }
      if (br.column == kNoColumn) ++b_.left_out;
    }
  }
}

}  // namespace irga5::disasm
