/*
 * Worker threads check queued sources in parallel, and the caller gets the reports back in the
 * order of submission. Submit appends entries; Work claims the next one by advancing started_,
 * runs CheckSource without the lock and stores the result in the entry; TakeDone hands out
 * finished entries from the front. The queue with its counters and flags is guarded by mutex_. A
 * report let go of later returns through its deleter to the plot of the worker that made it, which
 * empties that plot before its next check.
 */
#include "python/Batch.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <new>

namespace quillet::python {

ReportGraveyard::ReportGraveyard(std::size_t workers) {
  plots_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) plots_.push_back(std::make_unique<Plot>());
}

ReportGraveyard::~ReportGraveyard() {
  for (const auto& plot : plots_)
    for (Report* r : plot->Buried) delete r;
}

void ReportGraveyard::Bury(Report* report, std::size_t worker) noexcept {
  if (worker < plots_.size()) {
    Plot& plot = *plots_[worker];
    std::lock_guard<std::mutex> lock(plot.Mutex);
    if (!plot.Closed) {
      try {
        plot.Buried.push_back(report);
        return;
      } catch (const std::bad_alloc&) {
        // freed below, at once
      }
    }
  }
  // Reached when the plot is closed, the worker index is out of range or push_back ran out of
  // memory; in each case the report is still owned here and must be freed.
  delete report;
}

void ReportGraveyard::FreeBuried(std::size_t worker) {
  Plot& plot = *plots_[worker];
  std::vector<Report*> dead;
  {
    std::lock_guard<std::mutex> lock(plot.Mutex);
    if (plot.Buried.empty()) return;
    // Swapping empties the plot in constant time, so a thread that buries a report waits for the
    // swap and not for the deletes.
    dead.swap(plot.Buried);
  }
  for (Report* r : dead) delete r;
}

void ReportGraveyard::Close() {
  for (std::size_t i = 0; i < plots_.size(); ++i) {
    {
      std::lock_guard<std::mutex> lock(plots_[i]->Mutex);
      // Closing comes before freeing: a report buried in between is deleted at once by Bury, so
      // none is left in a plot that nobody empties again.
      plots_[i]->Closed = true;
    }
    FreeBuried(i);
  }
}

std::unique_ptr<Report> CheckSource(CheckContext& ctx, const BatchSource& source, const CheckOptions& options) {
  try {
    if (source.InMemory)
      return std::make_unique<Report>(CheckBytesToReport(ctx, source.Name, source.Data, source.Size, options));
    auto report = std::make_unique<Report>(CheckPathToReport(ctx, source.Name, options));
    if (!source.Shown.empty()) report->File = source.Shown;
    return report;
  } catch (const std::exception&) {
    // Out of memory outside the check's own guard: the one source fails, not the batch.
    auto report = std::make_unique<Report>();
    report->File = source.Shown.empty() ? source.Name : source.Shown;
    report->Png3 = options.Png3;
    report->Stop = StopKind::Internal;
    report->StopText = "Fatal internal error!";
    return report;
  }
}

BatchRunner::BatchRunner(unsigned threads, const CheckOptions& options)
    : options_(options), graveyard_(std::make_shared<ReportGraveyard>(std::max(1u, threads))) {
  threads = std::max(1u, threads);
  spare_.SetChecks(threads);
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this, i] { Work(i); });
}

BatchRunner::~BatchRunner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  for (std::thread& t : workers_) t.join();
  graveyard_->Close();
}

void BatchRunner::Submit(std::vector<const BatchSource*>& sources) {
  if (sources.empty()) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const BatchSource* s : sources) entries_.push_back(Entry{s, nullptr, false});
    wake = sleepingWorkers_ > 0;
  }
  sources.clear();
  // A busy worker looks at the queue again before it sleeps, so no entry is overlooked when nobody
  // is woken.
  if (wake) workReady_.notify_all();
}

void BatchRunner::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  workReady_.notify_all();
}

bool BatchRunner::TakeDone(std::deque<ReportPtr>& out, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!entries_.front().Done) {
    takerWaits_ = true;
    const bool done = headDone_.wait_for(lock, wait, [this] { return entries_.front().Done; });
    takerWaits_ = false;
    if (!done) return false;
  }
  while (!entries_.empty() && entries_.front().Done) {
    Entry& head = entries_.front();
    out.push_back(ReportPtr(head.Result.release(), ReportDeleter{graveyard_, head.Worker}));
    entries_.pop_front();
    // started_ counts from the front of the deque, so it drops with each entry removed: with 5
    // entries and 3 started, taking 2 leaves 3 entries and started_ at 1.
    --started_;
  }
  return true;
}

void BatchRunner::Work(std::size_t index) {
  // Named in top, ps and perf apart from the interpreter's own threads.
  pthread_setname_np(pthread_self(), "quillet-check");
  CheckContext ctx;  // one per worker, file after file
  ctx.Threads = &spare_;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!stopping_ && !finished_ && started_ == entries_.size()) {
      ++sleepingWorkers_;
      workReady_.wait(lock, [this] { return stopping_ || finished_ || started_ < entries_.size(); });
      --sleepingWorkers_;
    }
    // Stopping wins over queued entries: those not started yet are dropped unchecked.
    if (stopping_) return;
    if (started_ == entries_.size()) {  // finished, and nothing left to start
      spare_.Retire();
      return;
    }
    Entry* entry = &entries_[started_++];
    lock.unlock();
    graveyard_->FreeBuried(index);
    std::unique_ptr<Report> report = CheckSource(ctx, *entry->Source, options_);
    lock.lock();
    entry->Result = std::move(report);
    entry->Worker = index;
    entry->Done = true;
    // Only the oldest entry is waited for; a later one is found done when its turn comes.
    if (takerWaits_ && entry == &entries_.front()) headDone_.notify_one();
  }
}

}  // namespace quillet::python
