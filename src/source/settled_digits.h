#pragma once
// The digits of a source on their way to a listing that is made as they
// come, which can take nothing back: they are handed on once they are
// settled. The normaliser may take back the digits of the line it is
// judging; once it has taken a piece of the source, every digit it handed
// on is settled, unless a line longer than its hold limit is still going
// on. Such a line may be taken back whole: its digits wait in a scratch
// file meanwhile, so memory stays bounded whatever the line.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/block.h"
#include "io/scratch_file.h"
#include "source/normalise.h"

namespace irga5::source {

// Where settled digits go.
class SettledSink {
 public:
  virtual ~SettledSink() = default;
  // Takes the next digits. Returns 0 or an errno.
  virtual int take(std::string_view digits) = 0;
};

class SettledDigits final : public DigitSink {
 public:
  // The digits of a piece of the source are held at once: their room is
  // taken once.
  explicit SettledDigits(SettledSink& next) : next_(next) { held_.reserve(io::kBlock); }

  void append(std::string_view digits) override;
  void retract(std::uint64_t count) override;
  void settle() override;
  int error() const override { return err_; }

  // Digits appended and not taken back.
  std::uint64_t taken() const { return taken_; }
  // The failure was the next sink's, not the scratch file's.
  bool failed_next() const { return next_err_ != 0; }

 private:
  // Digits kept in memory: more than any line the normaliser judges whole
  // can take back. Only the digits of a long line grow past it between
  // two settle() calls, since a piece of the source is at most a block.
  static constexpr std::size_t kKeep = Normaliser::kHoldLimit + 8192;
  static_assert(2 * kKeep > io::kBlock);

  void hand_on(std::string_view digits);

  SettledSink& next_;
  std::string held_;
  io::ScratchFile spill_;
  std::uint64_t taken_ = 0;
  int err_ = 0;
  int next_err_ = 0;
};

}  // namespace irga5::source
