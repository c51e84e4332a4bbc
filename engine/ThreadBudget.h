// Threads that checks may borrow for the work of one file (the image data of a big file decoded
// on several cores), shared by the checks of one run. The front end makes one with the threads
// its own workers leave spare and points each check context at it; a context without one uses
// its own thread only.
#pragma once
#include <algorithm>
#include <atomic>

namespace quillet {

class ThreadBudget {
 public:
  // `checks`: how many checks may borrow at once (the front end's workers).
  explicit ThreadBudget(unsigned spare = 0, unsigned checks = 1) : spare_(spare), checks_(checks) {}
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // Takes up to `most` spare threads at once and says how many (0 when none are spare), and no
  // more than a fair share: the threads there are to lend, spare or lent, divided among the
  // checks that may borrow. So two big files of a run both get threads, not the first one all.
  unsigned Borrow(unsigned most) {
    unsigned spare = spare_.load(std::memory_order_relaxed);
    for (;;) {
      const unsigned checks = checks_.load(std::memory_order_relaxed);
      const unsigned share = (spare + lent_.load(std::memory_order_relaxed)) / (checks != 0 ? checks : 1);
      const unsigned taken = std::min({spare, most, std::max(share, 1u)});
      if (taken == 0) return 0;
      if (spare_.compare_exchange_weak(spare, spare - taken, std::memory_order_acq_rel)) {
        lent_.fetch_add(taken, std::memory_order_relaxed);
        return taken;
      }
    }
  }
  // Returns borrowed threads.
  void GiveBack(unsigned count) {
    lent_.fetch_sub(count, std::memory_order_relaxed);
    spare_.fetch_add(count, std::memory_order_acq_rel);
  }
  // Adds threads to lend: a front end's workers that no file needs.
  void Add(unsigned count) { spare_.fetch_add(count, std::memory_order_acq_rel); }
  // A worker that has no more files to check: its thread is lent from now on, and there is one
  // check fewer to share with.
  void Retire() {
    checks_.fetch_sub(1, std::memory_order_relaxed);
    spare_.fetch_add(1, std::memory_order_acq_rel);
  }
  // The number of checks that may borrow, once the front end knows its workers.
  void SetChecks(unsigned checks) { checks_.store(checks, std::memory_order_relaxed); }
  unsigned Spare() const { return spare_.load(std::memory_order_acquire); }

 private:
  std::atomic<unsigned> spare_;
  std::atomic<unsigned> lent_{0};
  std::atomic<unsigned> checks_;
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
