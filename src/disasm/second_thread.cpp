/*
 * Passes jobs to the worker through flags guarded by one mutex. One condition variable signals in
 * both directions, so each wait tests its own flags.
 */
#include "disasm/second_thread.h"

#include <system_error>

namespace irga5::disasm {

SecondThread::~SecondThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool SecondThread::available() {
  if (!tried_) {
    // Set before the attempt, so a failed start is not tried again.
    tried_ = true;
    try {
      thread_ = std::thread(&SecondThread::run, this);
    } catch (const std::system_error&) {
    }
  }
  return thread_.joinable();
}

void SecondThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    posted_ = true;
    done_ = false;
  }
  changed_.notify_all();
}

void SecondThread::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_; });
}

void SecondThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || posted_; });
    // Tested before posted_, so a job not yet taken is dropped at shutdown.
    if (stop_) return;
    posted_ = false;
    std::function<void()> job = std::move(job_);
    // The job runs unlocked; a destructor called meanwhile can set stop_, then joins once the job
    // returns.
    lock.unlock();
    job();
    lock.lock();
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace irga5::disasm
