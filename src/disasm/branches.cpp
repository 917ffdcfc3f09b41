#include "disasm/branches.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "disasm/render.h"

namespace irga5::disasm {

// Performance-critical: runs once per instruction of the program. Inlined
// into the walk, so that nothing of the decoded instruction that it does
// not look at (the characters) is worked out. The kinds are written
// through a pointer of the visitor's own, which the walk keeps in a
// register: a vector's end, stored and loaded again for every byte, would
// hold up the walk.
[[gnu::always_inline]] inline void BranchCollector::Noting::operator()(const Fetch& f, const Decoded& d,
                                                                      std::uint64_t addressbyte) {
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

std::size_t BranchCollector::note(Found& found, std::string_view window, bool at_end, Counters& c) {
  // Room for a kind for every byte of the window, and for the one or two
  // of an instruction whose group is cut short at the end.
  const std::size_t had = found.kinds.size();
  found.kinds.resize(had + window.size() / 4 + 2);
  Noting noting{found.kinds.data() + had, &found.branches};
  const std::size_t used = Walk::some(window, at_end, c, noting);
  found.kinds.resize(static_cast<std::size_t>(noting.kind - found.kinds.data()));
  return used;
}

bool BranchCollector::push(std::string_view digits) {
  if (too_many_) return false;
  digits_ += digits.size();
  ahead_.push(*this, digits);
  return !too_many_;
}

bool BranchCollector::meets(const Found& piece, std::uint64_t byte) const {
  const std::uint64_t i = byte - piece.first;
  return i < piece.kinds.size() && piece.kinds[i] != ByteKind::second;
}

void BranchCollector::take(Found& piece, const Counters& at) {
  const std::uint64_t from = at.addressbyte;
  if (from == piece.first && found_.kinds.empty()) {
    std::swap(found_, piece);
    return;
  }
  found_.kinds.insert(found_.kinds.end(), piece.kinds.begin() + static_cast<std::ptrdiff_t>(from - piece.first),
                      piece.kinds.end());
  for (const Branch& br : piece.branches)
    if (br.from >= from) found_.branches.push_back(br);
}

void BranchCollector::walked(std::string_view digits, bool at_end) {
  if (!too_many_) fill_ring(digits, at_end);
  found_.clear(ahead_.counters().addressbyte);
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
  const Found& found = found_;
  const std::uint64_t kinds_end = found.first + found.kinds.size();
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
      to_ring(kind_, kRing, known_, found.kinds.data() + (known_ - found.first), n);
      known_ = known;
    }
    for (; next_branch < found.branches.size() && found.branches[next_branch].from < known_; ++next_branch) {
      if (b_.list.size() == Branches::kMaxBranches) {
        too_many_ = true;
        return;
      }
      b_.list.push_back(found.branches[next_branch]);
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
  if (arrows_) draw_judged();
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
  ahead_.finish(*this);
  if (too_many_) return false;
  b_.bytes = (digits_ + 3) / 4;
  // Judged while `bytes` was still 0, the earlier ones could not lie past the end.
  if (b_.bytes == 0) b_.bytes = 1;
  while (judged_ < b_.list.size()) judge(b_.list[judged_++]);
  if (arrows_) {
    draw_judged();
    tops_.take_all([this](std::uint32_t i, std::int64_t top) { place(i, top); });
    tops_ = NearOrder();
  }
  return true;
}

// Gives each arrow the leftmost column that is free over all its lines;
// the arrows are taken by their upper line, longer ones first, so an arrow
// that encloses another stands to the left of it. An arrow's upper line
// lies at most kReach bytes before its branch, so no sort of all the
// arrows is needed (near_order.h), and the arrows get their columns while
// the program is still being read.
void BranchCollector::draw_judged() {
  const std::vector<Branch>& list = b_.list;
  for (; ordered_ < judged_; ++ordered_) {
    const Branch& br = list[ordered_];
    if (br.verdict != Verdict::ok) continue;
    // No arrow from here on begins before this branch's reach.
    tops_.take_before(static_cast<std::int64_t>(br.from) - kReach,
                      [this](std::uint32_t i, std::int64_t top) { place(i, top); });
    // After the longer ones and those as long, which came first.
    const auto i = static_cast<std::uint32_t>(ordered_);
    const int length = std::abs(br.delta);
    tops_.add(i, std::min(br.to(), static_cast<std::int64_t>(br.from)),
              [&list, length](std::uint32_t j) { return std::abs(list[j].delta) >= length; });
  }
}

void BranchCollector::place(std::uint32_t i, std::int64_t top) {
  Branch& br = b_.list[i];
  br.column = kNoColumn;
  for (int c = 0; c < Branches::kMaxColumns; ++c) {
    std::int64_t& busy_to = busy_to_[static_cast<std::size_t>(c)];
    if (busy_to < top) {
      busy_to = top + std::abs(br.delta);
      br.column = static_cast<std::uint16_t>(c);
      b_.columns = std::max(b_.columns, c + 1);
      b_.drawn.push_back(i);
      return;
    }
  }
  ++b_.left_out;
}

}  // namespace irga5::disasm
