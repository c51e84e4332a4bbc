// Checking many files, on several threads, with the output kept in argument order.
#pragma once
#include <algorithm>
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
// before it are there. No file is started more than 2 * jobs places ahead of the one being
// written, so the results waiting for an earlier file stay few however many files are named.
// `work` must not throw.
template <class Result>
void RunFiles(const std::vector<std::string>& names, int jobs,
              const std::function<Result(std::size_t, const std::string&)>& work,
              const std::function<void(std::size_t, Result&)>& write) {
  const std::size_t count = names.size();
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      Result result = work(i, names[i]);
      write(i, result);
    }
    return;
  }

  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), count);
  const std::size_t window = 2 * threads;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<Result>> ready(count);
  std::size_t next = 0;     // next file to start
  std::size_t written = 0;  // files handed to `write`

  auto worker = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return next >= count || next < written + window; });
        if (next >= count) return;
        index = next++;
      }
      Result result = work(index, names[index]);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ready[index].emplace(std::move(result));
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return ready[i].has_value(); });
      result.swap(ready[i]);
    }
    write(i, *result);
    result.reset();
    {
      std::lock_guard<std::mutex> lock(mutex);
      written = i + 1;
    }
    changed.notify_all();
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace quillet::cli
