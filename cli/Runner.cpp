/*
 * Runs a job for each name and passes the results to a sink in the order of the names, returning
 * the highest status. With several threads, workers take indexes from next and leave results in
 * ready, while the calling thread waits for slot i, sinks it and advances written. One mutex
 * guards all three.
 */
#include "cli/Runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace quillet::cli {

namespace {

// A std::exception leaving a pool thread would end the program, so it becomes this file's result,
// with status 2, and the other files go on.
FileOutput Guarded(const FileWork& work, std::size_t index, const std::string& name) {
  try {
    return work(index, name);
  } catch (const std::exception&) {
    FileOutput out;
    out.Err = "quillet-cli: " + name + ": Fatal internal error!\n";
    out.Status = 2;
    return out;
  }
}

}  // namespace

int RunFiles(const std::vector<std::string>& names, int jobs, const FileWork& work, const OutputSink& sink) {
  int status = 0;
  const std::size_t count = names.size();
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      const FileOutput out = Guarded(work, i, names[i]);
      sink(i, out);
      status = std::max(status, out.Status);
    }
    return status;
  }

  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), count);
  // With 4 threads the window is 8: files 0 to 7 may start before file 0 is written, file 8 only
  // after it, which limits the results held behind a slow file.
  const std::size_t window = 2 * threads;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<FileOutput>> ready(count);
  std::size_t next = 0;     // next file to start
  std::size_t written = 0;  // files handed to the sink

  auto worker = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return next >= count || next < written + window; });
        if (next >= count) return;
        index = next++;
      }
      FileOutput out = Guarded(work, index, names[index]);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ready[index] = std::move(out);
      }
      // Workers and the calling thread wait on the same variable for different things, so
      // notify_one could wake the wrong one.
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);

  for (std::size_t i = 0; i < count; ++i) {
    FileOutput out;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return ready[i].has_value(); });
      out = std::move(*ready[i]);
      ready[i].reset();
    }
    sink(i, out);
    status = std::max(status, out.Status);
    {
      std::lock_guard<std::mutex> lock(mutex);
      written = i + 1;
    }
    changed.notify_all();
  }
  for (std::thread& t : pool) t.join();
  return status;
}

}  // namespace quillet::cli
