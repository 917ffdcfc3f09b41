/*
 * Hands blocks between threads under one mutex and one condition variable, so a change of state
 * wakes all waiters and each tests its own condition again. Full blocks move through full_.
 * Emptied ones return through spare_.
 */
#include "io/block_queue.h"

#include <cerrno>

namespace irga5::io {

int BlockQueue::put(std::string& block) {
  std::unique_lock lock(mutex_);
  // An empty queue takes a block of any size, so one above bytes_ cannot wait forever. With bytes_
  // at 100, two blocks of 60 enter and a third waits at 120.
  changed_.wait(lock, [this] { return stopped_ || full_.empty() || (full_.size() < capacity_ && waiting_bytes_ < bytes_); });
  if (stopped_) return stop_err_ != 0 ? stop_err_ : ECANCELED;
  waiting_bytes_ += block.size();
  full_.push_back(std::move(block));
  block.clear();
  if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  changed_.notify_all();
  return 0;
}

void BlockQueue::close(int err) {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    close_err_ = err;
  }
  changed_.notify_all();
}

bool BlockQueue::take(std::string& block) {
  std::unique_lock lock(mutex_);
  // One block's room is kept for the producer: it hands blocks over one
  // at a time, so more would only hold memory.
  if (block.capacity() != 0 && spare_.empty()) {
    block.clear();
    spare_.push_back(std::move(block));
  }
  block = std::string();
  changed_.wait(lock, [this] { return stopped_ || closed_ || !full_.empty(); });
  // Blocks queued before close() are still handed out; stop() ends the stream at once.
  if (stopped_ || full_.empty()) return false;
  block = std::move(full_.front());
  full_.pop_front();
  waiting_bytes_ -= block.size();
  lock.unlock();
  changed_.notify_all();
  return true;
}

int BlockQueue::closed_with() {
  std::lock_guard lock(mutex_);
  return close_err_;
}

void BlockQueue::stop(int err) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) stop_err_ = err;
    stopped_ = true;
    full_.clear();
    waiting_bytes_ = 0;
  }
  changed_.notify_all();
}

}  // namespace irga5::io
