#pragma once
// Output written by a second thread while the program goes on making the
// next block of it: the write system calls (the copy into the page cache,
// a terminal or a pipe) take their time beside the work of making the
// text, not after it. Only a few blocks wait at once. A run whose output
// fits in one block starts no thread at all.

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "io/block_queue.h"

namespace irga5::io {

class WriteBehind {
 public:
  // `write` writes one block and returns 0 or an errno. It is called one
  // block after another in the order handed over: on the second thread,
  // or on the calling thread by finish() and where no thread can be had.
  using Write = std::function<int(std::string_view)>;

  explicit WriteBehind(Write write) : write_(std::move(write)) {}
  // Stops the thread; blocks not yet written are dropped.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands over `block` to be written; it comes back empty. Returns 0, or
  // the errno of a write that failed: nothing handed over after it is
  // written.
  int hand(std::string& block);
  // Waits until every block handed over is written, then writes `last` on
  // the calling thread. Returns 0 or the first errno.
  int finish(std::string_view last);

 private:
  void run();

  Write write_;
  // A block waits beside others only while they hold less than a
  // megabyte: the views hand blocks of about a megabyte each.
  BlockQueue queue_{3, 1 << 19};
  bool started_ = false;
  int err_ = 0;  // the first failed write; the thread's is read once it has ended
  std::thread thread_;
};

}  // namespace irga5::io
