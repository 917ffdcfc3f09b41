// Output written by a second thread: blocks arrive in order, the first
// failure reaches the caller and stops what follows.

#include "io/write_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "io/block_queue.h"

namespace irga5::io {
namespace {

TEST(WriteBehind, BlocksInOrderThenTheLast) {
  std::vector<std::string> written;
  WriteBehind behind([&](std::string_view b) {
    written.emplace_back(b);
    return 0;
  });
  std::string block;
  for (int i = 0; i < 100; ++i) {
    block = "block " + std::to_string(i);
    ASSERT_EQ(behind.hand(block), 0);
    EXPECT_TRUE(block.empty());
  }
  EXPECT_EQ(behind.finish("last"), 0);
  ASSERT_EQ(written.size(), 101u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(written[i], "block " + std::to_string(i));
  EXPECT_EQ(written.back(), "last");
}

TEST(WriteBehind, FirstFailureStopsTheRest) {
  std::vector<std::string> written;
  WriteBehind behind([&](std::string_view b) {
    if (b == "bad") return EIO;
    written.emplace_back(b);
    return 0;
  });
  std::string block = "good";
  ASSERT_EQ(behind.hand(block), 0);
  block = "bad";
  behind.hand(block);
  int err = 0;
  for (int i = 0; i < 100 && err == 0; ++i) {
    block = "after";
    err = behind.hand(block);
  }
  EXPECT_EQ(err, EIO) << "the failure reaches the caller";
  EXPECT_EQ(behind.finish("last"), EIO);
  EXPECT_EQ(written, std::vector<std::string>{"good"}) << "nothing after the failed block";
}

TEST(WriteBehind, DroppedUnfinishedWithoutWaiting) {
  int calls = 0;
  {
    WriteBehind behind([&](std::string_view) {
      ++calls;
      return 0;
    });
    std::string block = "x";
    behind.hand(block);
  }  // no finish(): the thread is stopped, nothing hangs
  EXPECT_LE(calls, 1);
}

// A queue bounded in bytes takes a block larger than the bound when it is
// empty, so that nothing waits for ever, and the next one only once that
// block is taken.
TEST(BlockQueue, BoundInBytes) {
  BlockQueue queue(3, 1000);
  std::string big(5000, 'b');
  ASSERT_EQ(queue.put(big), 0) << "an empty queue takes any block";
  std::atomic<bool> put{false};
  std::thread producer([&] {
    std::string small = "s";
    queue.put(small);
    put = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(put) << "a block waited beside one over the bound";
  std::string block;
  ASSERT_TRUE(queue.take(block));
  EXPECT_EQ(block.size(), 5000u);
  producer.join();
  EXPECT_TRUE(put);
  ASSERT_TRUE(queue.take(block));
  EXPECT_EQ(block, "s");
}

}  // namespace
}  // namespace irga5::io
