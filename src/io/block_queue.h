#pragma once
// Blocks of bytes handed from one thread to another, a few at a time, so
// that memory stays bounded whatever the size of the stream. The blocks'
// room goes back to the producer, so that a long stream allocates only a
// few blocks in all: those waiting, the one each side holds, and one spare.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace irga5::io {

class BlockQueue {
 public:
  // At most `capacity` blocks wait, and a block is only added to others
  // waiting while they hold fewer than `bytes` bytes.
  explicit BlockQueue(std::size_t capacity = 3, std::size_t bytes = SIZE_MAX) : capacity_(capacity), bytes_(bytes) {}

  // The producer hands over `block`, which comes back empty, often with
  // the room of a block taken earlier. Waits while the queue is full.
  // Returns 0, or the errno that stop() was given (ECANCELED for none):
  // the block was not taken.
  int put(std::string& block);
  // The producer has no more blocks; the consumer gets `err` (0 or an
  // errno) once it has taken the last one.
  void close(int err = 0);

  // The consumer takes the next block into `block`, whose earlier content
  // is dropped and its room handed back. Waits while the queue is empty.
  // Returns false at the end: after close() (see closed_with()) or stop().
  bool take(std::string& block);
  // What close() was given.
  int closed_with();

  // Either side gives up: the other's put() or take() returns at once, and
  // the blocks waiting are dropped.
  void stop(int err = 0);

 private:
  const std::size_t capacity_;
  const std::size_t bytes_;
  std::size_t waiting_bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> full_;
  std::vector<std::string> spare_;
  bool closed_ = false;
  bool stopped_ = false;
  int close_err_ = 0;
  int stop_err_ = 0;
};

}  // namespace irga5::io
