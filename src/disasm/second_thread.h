#pragma once
// A second thread for the decode loop: one job at a time, posted by the
// first thread, which goes on with its own part and then waits for the
// job. The thread is started with the first job and stays for the next.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace irga5::disasm {

class SecondThread {
 public:
  SecondThread() = default;
  ~SecondThread();
  SecondThread(const SecondThread&) = delete;
  SecondThread& operator=(const SecondThread&) = delete;

  // True when the thread runs, or could be started now; false where no
  // thread can be had (a limit on processes or memory): the caller then
  // does the job itself.
  bool available();
  // Starts `job` on the thread. Only after available(), and one at a time.
  void post(std::function<void()> job);
  // Waits until the job posted last is done.
  void wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool posted_ = false;
  bool done_ = true;
  bool stop_ = false;
  bool tried_ = false;
  std::thread thread_;
};

}  // namespace irga5::disasm
