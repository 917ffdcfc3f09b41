#include "disasm/branches.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "disasm/render.h"

namespace irga5::disasm {

[[gnu::always_inline]] inline void BranchCollector::keep_byte(std::uint64_t at, ByteKind kind,
                                                              std::string_view group) {
  const std::size_t i = at % kRing;
  kind_[i] = kind;
  group_size_[i] = static_cast<std::uint8_t>(group.size());
  if (group.size() == 4) {
    std::memcpy(group_[i], group.data(), 4);
  } else {
    std::copy_n(group.data(), group.size(), group_[i]);
  }
}

// Performance-critical: runs once per instruction of the program. Inlined
// into the walk, so that nothing of the decoded instruction that it does
// not look at (the characters) is worked out.
[[gnu::always_inline]] inline void BranchCollector::step(const Fetch& f, const Decoded& d, std::uint64_t addressbyte) {
  if (too_many_) return;
  if (d.single_byte) {
    keep_byte(addressbyte, ByteKind::single, f.command1);
  } else {
    keep_byte(addressbyte, d.row != nullptr ? ByteKind::first_of_two : ByteKind::no_line, f.command1);
    keep_byte(addressbyte + 1, ByteKind::second, f.command2);
  }
  // Every byte that a branch far enough behind can reach has been seen.
  if (static_cast<std::int64_t>(addressbyte) > judge_after_) {
    while (judged_ < b_.list.size() && static_cast<std::int64_t>(b_.list[judged_].from) + kReach <
                                           static_cast<std::int64_t>(addressbyte)) {
      judge(b_.list[judged_++]);
    }
    judge_after_ = judged_ < b_.list.size() ? static_cast<std::int64_t>(b_.list[judged_].from) + kReach
                                            : std::numeric_limits<std::int64_t>::max();
  }
  if (d.row == nullptr) return;
  const Field field = target_field(*d.row);
  if (field == Field::none) return;
  if (b_.list.size() == Branches::kMaxBranches) {
    too_many_ = true;
    return;
  }
  // The value the listing shows, less the instruction's own address.
  const std::int64_t target = computed_value(field, {f.B2, f.A2, f.printaddress});
  Branch br;
  br.from = addressbyte;
  br.delta = static_cast<std::int16_t>(target - f.printaddress);
  if (judged_ == b_.list.size()) judge_after_ = static_cast<std::int64_t>(addressbyte) + kReach;
  b_.list.push_back(br);
}

bool BranchCollector::push(std::string_view digits) {
  if (too_many_) return false;
  digits_ += digits.size();
  walk_.push(digits, visit_);
  return !too_many_;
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
  const std::size_t i = static_cast<std::uint64_t>(to) % kRing;
  switch (kind_[i]) {
    case ByteKind::single:
    case ByteKind::first_of_two: {
      br.verdict = Verdict::ok;
      br.code_size = group_size_[i];
      std::copy_n(group_[i], group_size_[i], br.code);
      if (kind_[i] == ByteKind::first_of_two) {
        const std::size_t j = (i + 1) % kRing;
        std::copy_n(group_[j], group_size_[j], br.code + br.code_size);
        br.code_size = static_cast<std::uint8_t>(br.code_size + group_size_[j]);
      }
      return;
    }
    case ByteKind::no_line:
      br.verdict = Verdict::no_line;
      return;
    case ByteKind::second:
      br.verdict = kind_[(i + kRing - 1) % kRing] == ByteKind::first_of_two ? Verdict::inside : Verdict::no_line;
      return;
  }
}

bool BranchCollector::finish(bool arrows) {
  if (too_many_) return false;
  walk_.finish(visit_);
  if (too_many_) return false;
  b_.bytes = (digits_ + 3) / 4;
  // Judged while `bytes` was still 0, the earlier ones could not lie past the end.
  if (b_.bytes == 0) b_.bytes = 1;
  while (judged_ < b_.list.size()) judge(b_.list[judged_++]);
  if (arrows) assign_columns();
  return true;
}

// Gives each arrow the leftmost column that is free over all its lines;
// the arrows are taken by their upper line, longer ones first, so an arrow
// that encloses another stands to the left of it.
void BranchCollector::assign_columns() {
  std::vector<std::uint32_t>& drawn = b_.drawn;
  for (std::uint32_t i = 0; i < b_.list.size(); ++i) {
    if (b_.list[i].verdict == Verdict::ok) drawn.push_back(i);
  }
  const auto lo = [this](std::uint32_t i) { return std::min<std::int64_t>(b_.list[i].to(), b_.list[i].from); };
  const auto hi = [this](std::uint32_t i) { return std::max<std::int64_t>(b_.list[i].to(), b_.list[i].from); };
  std::stable_sort(drawn.begin(), drawn.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return lo(x) != lo(y) ? lo(x) < lo(y) : hi(x) > hi(y); });
  std::array<std::int64_t, Branches::kMaxColumns> busy_to;  // the last line of the column's arrow
  busy_to.fill(-1);
  std::size_t kept = 0;
  for (std::uint32_t i : drawn) {
    Branch& br = b_.list[i];
    br.column = kNoColumn;
    for (int c = 0; c < Branches::kMaxColumns; ++c) {
      if (busy_to[static_cast<std::size_t>(c)] < lo(i)) {
        busy_to[static_cast<std::size_t>(c)] = hi(i);
        br.column = static_cast<std::uint16_t>(c);
        b_.columns = std::max(b_.columns, c + 1);
        break;
      }
    }
    if (br.column == kNoColumn) {
      ++b_.left_out;
    } else {
      drawn[kept++] = i;
    }
  }
  drawn.resize(kept);
  drawn.shrink_to_fit();
}

}  // namespace irga5::disasm
