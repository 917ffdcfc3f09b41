#include "io/write_behind.h"

#include <system_error>

namespace irga5::io {

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  queue_.stop();
  thread_.join();
}

int WriteBehind::hand(std::string& block) {
  if (!started_) {
    started_ = true;
    try {
      thread_ = std::thread(&WriteBehind::run, this);
    } catch (const std::system_error&) {
      // No thread to be had (a limit on processes or memory): the blocks
      // are written here, as they come.
    }
  }
  if (thread_.joinable()) return queue_.put(block);
  if (err_ == 0) err_ = write_(block);
  block.clear();
  return err_;
}

int WriteBehind::finish(std::string_view last) {
  if (thread_.joinable()) {
    queue_.close();
    thread_.join();
  }
  if (err_ == 0) err_ = write_(last);
  return err_;
}

void WriteBehind::run() {
  std::string block;
  while (queue_.take(block)) {
    if (int err = write_(block)) {
      err_ = err;
      queue_.stop(err);
      return;
    }
  }
}

}  // namespace irga5::io
