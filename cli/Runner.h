// Checking many files, on several threads, with the output kept in argument order.
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillet::cli {

// Runs work(index, name) for every name on `jobs` threads and hands each result to
// write(index, result) on the calling thread, in argument order, as soon as it and every result
// before it are there. No file is started more than RunWindow places ahead of the one being
// written, so the results waiting for an earlier file stay few however many files are named.
// `work` must not throw. `idle`, when given, is called on the calling thread each time it has
// waited RunIdleDelay for the next result and is going to wait on.
// How far ahead of the file being written the workers may start files.
inline std::size_t RunWindow(std::size_t threads) { return std::max<std::size_t>(64, 8 * threads); }

constexpr std::chrono::milliseconds RunIdleDelay{5};
// The writer takes the results in batches of up to RunBatch files, waiting at most RunBatchWait
// for a batch to be complete.
constexpr std::size_t RunBatch = 16;
constexpr std::chrono::microseconds RunBatchWait{500};

template <class Result>
void RunFiles(const std::vector<std::string>& names, int jobs,
              const std::function<Result(std::size_t, const std::string&)>& work,
              const std::function<void(std::size_t, Result&)>& write,
              const std::function<void()>& idle = nullptr) {
  const std::size_t count = names.size();
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      Result result = work(i, names[i]);
      write(i, result);
    }
    return;
  }

  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), count);
  // Small files take tens of microseconds each, so the window is generous and each side wakes
  // the other only when it waits for exactly what has just happened.
  const std::size_t window = RunWindow(threads);
  std::mutex mutex;
  std::condition_variable workerWake;  // a slot in the window opened
  std::condition_variable writerWake;  // the result the writer waits for is there
  std::vector<std::optional<Result>> ready(count);
  std::size_t next = 0;     // next file to start
  std::size_t written = 0;  // files handed to `write`
  std::size_t waitingWorkers = 0;
  std::size_t awaited = count;  // the file the writer waits for; count: it does not wait
  // A written result goes back to the thread that made it and is destroyed there: its memory
  // came from that thread's malloc arena, and freeing it on the writer would make the writer
  // and the workers contend for the arenas' locks file after file.
  std::vector<std::size_t> maker(count);
  std::vector<std::vector<Result>> giveBack(threads);

  auto worker = [&](std::size_t me) {
    std::vector<Result> spent;
    for (;;) {
      spent.clear();  // outside the lock
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        spent.swap(giveBack[me]);
        while (next < count && next >= written + window) {
          ++waitingWorkers;
          workerWake.wait(lock);
          --waitingWorkers;
        }
        if (next >= count) return;
        index = next++;
      }
      Result result = work(index, names[index]);
      bool wakeWriter = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        ready[index].emplace(std::move(result));
        maker[index] = me;
        wakeWriter = index == awaited;
      }
      if (wakeWriter) writerWake.notify_one();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker, t);

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock<std::mutex> lock(mutex);
      const auto isReady = [&] { return ready[i].has_value(); };
      if (!isReady()) {
        // Waiting for file after file would cost a wake-up each; the writer waits for a batch
        // of files instead, but never more than RunBatchWait for it.
        const std::size_t last = std::min(i + RunBatch, count) - 1;
        awaited = last;
        writerWake.wait_for(lock, RunBatchWait, [&] { return ready[last].has_value(); });
        awaited = i;
        if (idle && !writerWake.wait_for(lock, RunIdleDelay, isReady)) {
          lock.unlock();
          idle();
          lock.lock();
        }
        writerWake.wait(lock, isReady);
        awaited = count;
      }
      result.swap(ready[i]);
    }
    write(i, *result);
    bool wakeWorker = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      giveBack[maker[i]].push_back(std::move(*result));
      written = i + 1;
      wakeWorker = waitingWorkers > 0;
    }
    if (wakeWorker) workerWake.notify_one();
  }
  for (std::thread& t : pool) t.join();
  // The results written after their makers finished are destroyed here, with giveBack.
}

}  // namespace quillet::cli
