// Checking many files, on several threads, with the output kept in argument order.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ThreadBudget.h"

namespace quillet::cli {

// How far ahead of the file being written the workers may start files.
// Wide enough that workers on small files seldom reach it: each time one does, it sleeps, and
// waking it costs more than checking a small file.
inline std::size_t RunWindow(std::size_t threads) { return std::max<std::size_t>(256, 32 * threads); }

constexpr std::chrono::milliseconds RunIdleDelay{5};
// The writer takes the results in batches of up to RunBatch files, waiting at most RunBatchWait
// for a batch to be complete.
constexpr std::size_t RunBatch = 16;
constexpr std::chrono::microseconds RunBatchWait{500};

// Runs work(index, name) for every name on `jobs` threads and hands each result to
// write(index, result) on the calling thread, in argument order, as soon as it and every result
// before it are there. No file is started more than RunWindow places ahead of the one being
// written, so the results waiting for an earlier file stay few however many files are named.
// `work` must not throw. `idle`, when given, is called on the calling thread each time it has
// waited RunIdleDelay for the next result and is going to wait on.
// `spare`, when given, gets the threads of `jobs` that no worker takes (fewer files than jobs),
// and each worker's own once it finds no file left to claim, for a file's own work to borrow:
// the last big files of a run, or a run of one file, get the threads the others no longer use.
template <class Result>
void RunFiles(const std::vector<std::string>& names, int jobs,
              const std::function<Result(std::size_t, const std::string&)>& work,
              const std::function<void(std::size_t, Result&)>& write,
              const std::function<void()>& idle = nullptr, ThreadBudget* spare = nullptr) {
  const std::size_t count = names.size();
  if (jobs <= 1 || count <= 1) {
    if (spare != nullptr && jobs > 1) spare->Add(static_cast<unsigned>(jobs - 1));
    for (std::size_t i = 0; i < count; ++i) {
      Result result = work(i, names[i]);
      write(i, result);
    }
    return;
  }

  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), count);
  if (spare != nullptr) {
    spare->SetChecks(static_cast<unsigned>(threads));
    spare->Add(static_cast<unsigned>(static_cast<std::size_t>(jobs) - threads));
  }
  const std::size_t window = RunWindow(threads);
  // Small files take tens of microseconds each, so the common path takes no lock: a worker
  // claims its next file with one compare-and-swap and publishes the result in the file's own
  // slot; the mutex and the condition variables are only for a side that has to sleep, and a
  // side wakes the other only when that one sleeps for exactly what has just happened.
  struct Slot {
    std::optional<Result> Value;
    std::atomic<bool> Ready{false};
  };
  std::unique_ptr<Slot[]> slots(new Slot[count]);
  std::atomic<std::size_t> next{0};     // next file to claim
  std::atomic<std::size_t> written{0};  // files handed to `write`
  std::atomic<std::size_t> awaited{count};  // the slot the writer sleeps for; count: none
  std::atomic<std::size_t> sleepingWorkers{0};
  std::mutex mutex;
  std::condition_variable workerWake;  // a file can be claimed
  std::condition_variable writerWake;  // the slot the writer sleeps for is ready

  auto worker = [&] {
    // A written result is destroyed on the thread that made it: its memory came from this
    // thread's malloc arena, and freeing it on the writer would make the writer and the workers
    // contend for the arenas' locks file after file. Results still unwritten when the worker
    // ends are destroyed with the slots.
    std::vector<std::size_t> made;
    for (;;) {
      const std::size_t done = written.load(std::memory_order_acquire);
      std::erase_if(made, [&](std::size_t i) {
        if (i >= done) return false;
        slots[i].Value.reset();
        return true;
      });
      // Claim the next file, unless that is a window ahead of the writer: then sleep until the
      // writer has moved on. The sleepers have claimed nothing, so any of them can take the
      // place a written file opens, and the writer wakes one per file.
      std::size_t index = next.load();
      for (;;) {
        if (index >= count) {
          if (spare != nullptr) spare->Retire();
          return;
        }
        if (index >= written.load() + window) {
          std::unique_lock<std::mutex> lock(mutex);
          ++sleepingWorkers;
          workerWake.wait(lock, [&] {
            index = next.load();
            return index >= count || index < written.load() + window;
          });
          --sleepingWorkers;
          continue;
        }
        if (next.compare_exchange_weak(index, index + 1)) break;
      }
      slots[index].Value.emplace(work(index, names[index]));
      slots[index].Ready.store(true);
      made.push_back(index);
      if (awaited.load() == index) {
        { std::lock_guard<std::mutex> lock(mutex); }
        writerWake.notify_one();
      }
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);

  for (std::size_t i = 0; i < count; ++i) {
    Slot& slot = slots[i];
    const auto isReady = [&] { return slot.Ready.load(); };
    if (!isReady()) {
      std::unique_lock<std::mutex> lock(mutex);
      // Waking for file after file would cost a wake-up each; the writer sleeps until a batch
      // of files is there instead, but never more than RunBatchWait.
      const std::size_t last = std::min(i + RunBatch, count) - 1;
      awaited.store(last);
      writerWake.wait_for(lock, RunBatchWait, [&] { return slots[last].Ready.load(); });
      awaited.store(i);
      if (idle && !writerWake.wait_for(lock, RunIdleDelay, isReady)) {
        lock.unlock();
        idle();
        lock.lock();
      }
      writerWake.wait(lock, isReady);
      awaited.store(count);
    }
    write(i, *slot.Value);
    written.store(i + 1);
    // Workers held back by the window are woken a batch of places at a time, not one per file,
    // so that a worker's sleep buys it a run of files.
    if (sleepingWorkers.load() > 0 && ((i + 1) % RunBatch == 0 || i + 1 == count || !slots[std::min(i + 1, count - 1)].Ready.load())) {
      { std::lock_guard<std::mutex> lock(mutex); }
      workerWake.notify_all();
    }
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace quillet::cli
