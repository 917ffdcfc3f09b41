#pragma once
// A walk over a long digit string on two processors that never waits for
// the slower of two halves. The string is cut into pieces of a fixed
// length; each piece is walked on one of two threads in turn, as if an
// instruction began at its first digit, while the piece before it is
// still being walked on the other. The walks are joined in order on the
// calling thread. Where the walk from the program's start stands at the
// first digit of a piece, all of that piece's walk is taken. Where it
// stands one code group further on (an instruction of the piece before
// reached into it), the two walks are followed from the lengths of the
// instructions to where they meet (split_decoder.h); the few instructions
// before that are walked here, and the piece's walk is taken from there.
// Where they do not meet soon, the piece is walked again here. So the
// result is always that of one walk from the start.
//
// The host says what a walk makes and how it is taken:
//   typename Host::Piece                     what one piece's walk makes;
//   std::size_t walk_piece(Piece&, digits, at_end, Counters&)
//                                            walks a piece, on a thread of
//                                            this class: it may touch only
//                                            the Piece and what no one
//                                            changes meanwhile;
//   std::size_t walk_here(window, at_end, Counters&)
//                                            walks here, from the start of
//                                            `window`, into the host's own;
//   bool meets(const Piece&, addressbyte)    whether the piece's walk can be
//                                            taken from the instruction at
//                                            that byte on;
//   void take(Piece&, const Counters&)       takes it, from the byte the
//                                            counters stand at;
//   void walked(digits, at_end)              once per piece, after it is
//                                            joined: the digits the walk
//                                            from the start went over.
// Each walk goes over the instructions whose whole eight-digit fetch window
// lies in the digits it is given (all of them at the end), as Walk::some()
// does, and returns the digits it consumed.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "disasm/decode_loop.h"
#include "disasm/split_decoder.h"

namespace irga5::disasm {

template <class Host>
class WalkAhead {
 public:
  // How far the walk from the start and a piece's walk are followed for a
  // meeting, in instructions: a host that keeps only the start of a
  // piece's walk for meeting keeps at least this many instructions.
  static constexpr std::size_t kMaxSteps = 512;

  // `piece`: the digits of a piece, a multiple of 4 and at least 8.
  WalkAhead(std::uint64_t bazovyjadres, std::size_t piece) : piece_(piece) {
    origin_.bazovyjadres = origin_.printaddress = bazovyjadres;
    at_ = origin_;
  }
  // Stops the threads, after the pieces they are walking.
  ~WalkAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // Where the walk from the start stands: after the pieces joined so far.
  const Counters& counters() const { return at_; }

  // Takes the next digits; joins the pieces walked before.
  void push(Host& host, std::string_view digits) {
    // A piece is walked once the first code group after it is at hand:
    // an instruction that begins in it may reach into the next one. Each
    // digit is copied once, into its piece; only the digits of a piece not
    // yet complete wait here.
    while (pending_.size() + digits.size() >= piece_ + 4) {
      const std::size_t taken = piece_ + 4 - pending_.size();
      const std::string& piece = post(host, digits.substr(0, taken), false);
      digits.remove_prefix(taken);
      pending_.assign(piece, piece_, 4);  // the next piece's first group
    }
    pending_.append(digits);
    // What is walked already is joined now, so that it goes on at once.
    while (joined_ != posted_ && is_walked(slots_[joined_ % kSlots])) join(host);
  }

  // The digit string has ended: walks the rest and joins every piece.
  // The memory of the pieces is given back.
  void finish(Host& host) {
    post(host, {}, true);
    pending_ = {};
    while (joined_ != posted_) join(host);
    for (Slot& s : slots_) {
      s.piece = {};
      s.digits = {};
    }
  }

 private:
  // Pieces walked or waiting to be walked at once: two threads never wait
  // for this one to join a piece before they take the next.
  static constexpr std::size_t kSlots = 4;

  struct Slot {
    typename Host::Piece piece;
    std::string digits;
    Counters start;       // where the piece begins
    Counters end;         // where its walk stopped
    std::size_t used = 0;  // digits its walk consumed
    bool at_end = false;
    bool done = false;  // walked: guarded by mutex_
  };

  static void walk(Host& host, Slot& s) {
    s.end = s.start;
    s.used = host.walk_piece(s.piece, s.digits, s.at_end, s.end);
  }

  // Starts the threads the first time there is a piece for them; false
  // where no thread can be had.
  bool started(Host& host) {
    if (!tried_) {
      tried_ = true;
      try {
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this, &host] { run(host); });
      } catch (const std::system_error&) {
        // One thread, or none: the pieces are walked by those there are.
      }
    }
    return !threads_.empty();
  }

  void run(Host& host) {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stop_ || taken_ != queued_; });
      if (stop_) return;
      Slot& s = *queue_[taken_++ % kSlots];
      lock.unlock();
      walk(host, s);
      lock.lock();
      s.done = true;
      // Only the piece this thread waits for wakes it.
      if (&s == awaited_) done_.notify_one();
    }
  }

  bool is_walked(Slot& s) {
    std::lock_guard lock(mutex_);
    return s.done;
  }

  // Walks the digits waiting here and then `digits` as the next piece,
  // or has them walked; returns the piece's digits.
  const std::string& post(Host& host, std::string_view digits, bool at_end) {
    // The oldest piece's slot is taken again once it is joined.
    if (posted_ - joined_ == kSlots) join(host);
    Slot& s = slots_[posted_ % kSlots];
    s.digits.assign(pending_);
    s.digits.append(digits);
    s.start = counters_after(origin_, cut_);
    s.at_end = at_end;
    s.done = false;
    cut_ += piece_;
    ++posted_;
    // The last piece is walked here, beside the ones still on their way; so
    // is a program of one piece, which then starts no thread.
    if (at_end || !started(host)) {
      walk(host, s);
      s.done = true;
      return s.digits;
    }
    {
      std::lock_guard lock(mutex_);
      queue_[queued_++ % kSlots] = &s;
    }
    work_.notify_one();
    return s.digits;
  }

  void join(Host& host) {
    Slot& s = slots_[joined_ % kSlots];
    {
      std::unique_lock lock(mutex_);
      awaited_ = &s;
      done_.wait(lock, [&s] { return s.done; });
      awaited_ = nullptr;
    }
    ++joined_;
    const std::string_view w = s.digits;
    const Counters before = at_;
    const auto d = static_cast<std::size_t>(at_.address - s.start.address);
    if (d == 0) {
      host.take(s.piece, at_);
      at_ = s.end;
    } else {
      const std::size_t meet = meeting_point(w, d, 0, s.used, kMaxSteps);
      if (meet == std::string_view::npos || !host.meets(s.piece, s.start.addressbyte + meet / 4)) {
        host.walk_here(w.substr(d), s.at_end, at_);
      } else {
        host.walk_here(w.substr(d, meet - d + 4), false, at_);
        host.take(s.piece, at_);
        at_ = s.end;
      }
    }
    const auto from = static_cast<std::size_t>(before.address - s.start.address);
    host.walked(w.substr(from, static_cast<std::size_t>(at_.address - before.address)), s.at_end);
  }

  const std::size_t piece_;
  Counters origin_;          // of the program's first digit
  Counters at_;              // of the walk from the start
  std::uint64_t cut_ = 0;    // digits cut into pieces so far
  std::string pending_;      // digits not yet in a piece
  std::uint64_t posted_ = 0;  // pieces walked or on their way
  std::uint64_t joined_ = 0;  // pieces joined
  std::array<Slot, kSlots> slots_;

  // The threads take the pieces queued for them in turn.
  std::mutex mutex_;
  std::condition_variable work_;  // a piece is queued, or stop_
  std::condition_variable done_;  // the piece awaited is walked
  Slot* awaited_ = nullptr;       // by the thread that joins
  std::array<Slot*, kSlots> queue_{};
  std::uint64_t queued_ = 0;
  std::uint64_t taken_ = 0;
  bool stop_ = false;
  bool tried_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace irga5::disasm
