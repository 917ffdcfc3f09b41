#pragma once
// The decode loop on two processors. Where an instruction begins is known
// only by decoding everything before it, but a decoding started at a wrong
// place soon falls into step with the right one: two walks that both
// reach one byte go on the same from there. So a long window is cut in
// two: a second thread decodes the second half as if an instruction began
// at the cut, while this one decodes the first half. Then the place where
// the two walks meet is found from the lengths of the instructions alone,
// and the second thread's lines from there on are the listing's. Where the
// walks do not meet soon (a long run of two-byte instructions that
// straddles the cut), the second half is decoded again here: the listing
// is always what one decode loop would make.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "disasm/decode_loop.h"

namespace irga5::disasm {

class SplitDecoder {
 public:
  // Windows shorter than this are decoded here alone.
  static constexpr std::size_t kMinSplit = 1 << 15;
  // How far the two walks are followed for a meeting, in instructions.
  static constexpr std::size_t kMaxSteps = 1 << 12;

  SplitDecoder() = default;
  ~SplitDecoder();
  SplitDecoder(const SplitDecoder&) = delete;
  SplitDecoder& operator=(const SplitDecoder&) = delete;

  // What decode_some() does, with the same result.
  std::size_t decode(std::string_view window, bool at_end, Counters& c, std::string& out);

 private:
  // The second half and what came of it.
  struct Half {
    std::string_view window;
    Counters counters;
    std::string text;
    std::size_t used = 0;
  };

  bool have_worker();
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  Half half_;
  bool posted_ = false;  // half_ waits for the worker
  bool done_ = false;    // half_ is decoded
  bool stop_ = false;
  bool tried_ = false;   // a worker was asked for
  std::thread worker_;
};

}  // namespace irga5::disasm
