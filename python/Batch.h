// Checking many sources on worker threads of our own, with the reports handed back in the
// order the sources were given. The caller decides how many sources are in flight (it keeps the
// bytes of each alive until its report has been taken), so memory stays bounded however long
// the input is. Plain C++: no Python object is touched here, so the workers never need the GIL.
//
// Small files take microseconds each, so both sides move sources and reports in batches, under
// one lock each time, and a side wakes the other only when that one sleeps.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "report/Report.h"

namespace quillet::python {

// A file by name, or bytes in memory that stay valid until the source's report is taken.
struct BatchSource {
  std::string Name;   // the file to open, or the report's name for bytes
  std::string Shown;  // for a file: the report's name when it is not Name
  bool InMemory = false;
  const uint8_t* Data = nullptr;
  std::size_t Size = 0;
};

// Reports let go of while their runner is at work, freed by the worker that made each. A
// report's memory is allocated on the worker that checked it; freed on the thread that holds the
// GIL it took half of that thread's time per small file, and freed on another worker it costs
// that one a trip into the arena of the first. Once closed, a report buried is freed at once.
class ReportGraveyard {
 public:
  explicit ReportGraveyard(std::size_t workers);
  ~ReportGraveyard();
  // Takes `report`, made by worker `worker`, over; never throws.
  void Bury(Report* report, std::size_t worker) noexcept;
  // Frees what was buried of worker `worker` so far (outside the lock), on the calling thread.
  void FreeBuried(std::size_t worker);
  void Close();

 private:
  struct Plot {
    std::mutex Mutex;
    std::vector<Report*> Buried;
    bool Closed = false;
  };
  std::vector<std::unique_ptr<Plot>> plots_;  // one per worker
};

// How a report handed to Python is freed: by the graveyard of its runner while it has one, else
// at once.
struct ReportDeleter {
  std::shared_ptr<ReportGraveyard> Graveyard;
  std::size_t Worker = 0;
  void operator()(Report* report) const noexcept {
    if (Graveyard)
      Graveyard->Bury(report, Worker);
    else
      delete report;
  }
};
using ReportPtr = std::unique_ptr<Report, ReportDeleter>;

// The report of one source, as check() gives it, checked with `ctx`. Made on the heap by the
// thread that checks, so that the thread holding the GIL only wraps it.
std::unique_ptr<Report> CheckSource(CheckContext& ctx, const BatchSource& source, const CheckOptions& options);

class BatchRunner {
 public:
  BatchRunner(unsigned threads, const CheckOptions& options);
  ~BatchRunner();  // lets the checks under way finish, joins the workers, closes the graveyard
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;

  // Appends the sources, in order, and empties `sources`. Each must stay where it is until its
  // report has been taken.
  void Submit(std::vector<const BatchSource*>& sources);
  // No source will follow: a worker that finds none left to start lends its thread to the
  // checks still under way (a big file's image data decoded on several cores), as quillet-cli's
  // -j does for its last files.
  void Finish();
  // Waits up to `wait` until the oldest source in flight is done (one must be in flight), then
  // moves the reports of it and of every done source after it, in order, to `out`. False when
  // the wait ran out first.
  // Each report goes, when let go of, to the graveyard of this runner.
  bool TakeDone(std::deque<ReportPtr>& out, std::chrono::milliseconds wait);

 private:
  struct Entry {
    const BatchSource* Source;
    std::unique_ptr<Report> Result;
    bool Done = false;
    std::size_t Worker = 0;  // the one that checked it
  };
  void Work(std::size_t index);

  const CheckOptions options_;
  const std::shared_ptr<ReportGraveyard> graveyard_;
  ThreadBudget spare_;  // the threads of the workers that have run out of sources
  std::mutex mutex_;
  std::condition_variable workReady_;  // a source waits to be started, or the runner stops
  std::condition_variable headDone_;   // the oldest entry is done
  // In submission order, until taken. A deque keeps every entry where it is while others come
  // and go at its ends, so a worker holds its entry's address without the lock.
  std::deque<Entry> entries_;
  std::size_t started_ = 0;   // entries_ before this index have been started
  std::size_t sleepingWorkers_ = 0;
  bool takerWaits_ = false;
  bool finished_ = false;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quillet::python
