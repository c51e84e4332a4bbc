// Threads that checks may borrow for the work of one file (the image data of a big file decoded
// on several cores), shared by the checks of one run. The front end makes one with the threads
// its own workers leave spare and points each check context at it; a context without one uses
// its own thread only.
#pragma once
#include <atomic>

namespace quillet {

class ThreadBudget {
 public:
  explicit ThreadBudget(unsigned spare = 0) : spare_(spare) {}
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // Takes up to `most` spare threads at once and says how many (0 when none are spare).
  unsigned Borrow(unsigned most) {
    unsigned spare = spare_.load(std::memory_order_relaxed);
    for (;;) {
      const unsigned taken = spare < most ? spare : most;
      if (taken == 0) return 0;
      if (spare_.compare_exchange_weak(spare, spare - taken, std::memory_order_acq_rel)) return taken;
    }
  }
  // Returns borrowed threads, or adds a worker's own when it has no more files to check.
  void GiveBack(unsigned count) { spare_.fetch_add(count, std::memory_order_acq_rel); }
  unsigned Spare() const { return spare_.load(std::memory_order_acquire); }

 private:
  std::atomic<unsigned> spare_;
};

// Borrowed threads for one task, given back when it ends.
class ThreadLease {
 public:
  ThreadLease(ThreadBudget* budget, unsigned most) : budget_(budget), count_(budget != nullptr ? budget->Borrow(most) : 0) {}
  ThreadLease(const ThreadLease&) = delete;
  ThreadLease& operator=(const ThreadLease&) = delete;
  ~ThreadLease() {
    if (count_ != 0) budget_->GiveBack(count_);
  }
  unsigned Count() const { return count_; }

 private:
  ThreadBudget* budget_;
  unsigned count_;
};

}  // namespace quillet
