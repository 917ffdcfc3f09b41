/*
 * Digits gather in held_, and the older part of a long line moves to the scratch file, so the
 * file's digits precede those in memory. retract() therefore cuts held_ first, and settle() hands
 * on the file before held_. The first failure stays in err_ and turns later calls into no-ops.
 */
#include "source/settled_digits.h"

#include "io/reader.h"

namespace irga5::source {

void SettledDigits::append(std::string_view digits) {
  if (err_ != 0) return;
  taken_ += digits.size();
  held_.append(digits);
  // Waiting for twice kKeep makes each write move at least kKeep digits.
  if (held_.size() < 2 * kKeep) return;
  // A long line: what is older than the last kKeep digits waits on disk.
  const std::string_view older(held_.data(), held_.size() - kKeep);
  if (!spill_.is_open()) err_ = spill_.open();
  if (err_ == 0) err_ = spill_.write(older);
  held_.erase(0, older.size());
}

void SettledDigits::retract(std::uint64_t count) {
  if (err_ != 0) return;
  taken_ -= count;
  if (count <= held_.size()) {
    held_.resize(held_.size() - static_cast<std::size_t>(count));
    return;
  }
  // With 100 digits held and count 130, the file loses its last 30.
  count -= held_.size();
  held_.clear();
  err_ = spill_.retract(count);
}

void SettledDigits::settle() {
  if (err_ != 0) return;
  if (spill_.is_open() && spill_.size() != 0) {
    if ((err_ = spill_.rewind()) != 0) return;
    io::Reader back;
    back.attach(spill_.fd());
    for (;;) {
      std::string_view chunk;
      if ((err_ = back.next(chunk)) != 0 || chunk.empty()) break;
      hand_on(chunk);
      if (err_ != 0) return;
    }
    if (err_ != 0 || (err_ = spill_.clear()) != 0) return;
  }
  hand_on(held_);
  held_.clear();
}

void SettledDigits::hand_on(std::string_view digits) {
  if (err_ != 0 || digits.empty()) return;
  if ((next_err_ = next_.take(digits)) != 0) err_ = next_err_;
}

}  // namespace irga5::source
