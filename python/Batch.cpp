#include "python/Batch.h"

#include <pthread.h>

#include <exception>
#include <new>

namespace quillet::python {

ReportGraveyard::~ReportGraveyard() {
  for (Report* r : buried_) delete r;
}

void ReportGraveyard::Bury(Report* report) noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_) {
      try {
        buried_.push_back(report);
        return;
      } catch (const std::bad_alloc&) {
        // freed below, at once
      }
    }
  }
  delete report;
}

void ReportGraveyard::FreeBuried() {
  std::vector<Report*> dead;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (buried_.empty()) return;
    dead.swap(buried_);
  }
  for (Report* r : dead) delete r;
}

void ReportGraveyard::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  FreeBuried();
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

BatchRunner::BatchRunner(unsigned threads, const CheckOptions& options) : options_(options) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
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
  if (wake) workReady_.notify_all();
}

bool BatchRunner::TakeDone(std::deque<std::unique_ptr<Report>>& out, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!entries_.front().Done) {
    // Time the taker would sleep frees reports instead, which the workers then need not.
    lock.unlock();
    graveyard_->FreeBuried();
    lock.lock();
  }
  if (!entries_.front().Done) {
    takerWaits_ = true;
    const bool done = headDone_.wait_for(lock, wait, [this] { return entries_.front().Done; });
    takerWaits_ = false;
    if (!done) return false;
  }
  while (!entries_.empty() && entries_.front().Done) {
    out.push_back(std::move(entries_.front().Result));
    entries_.pop_front();
    --started_;
  }
  return true;
}

void BatchRunner::Work() {
  // Named in top, ps and perf apart from the interpreter's own threads.
  pthread_setname_np(pthread_self(), "quillet-check");
  CheckContext ctx;  // one per worker, file after file
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!stopping_ && started_ == entries_.size()) {
      ++sleepingWorkers_;
      workReady_.wait(lock, [this] { return stopping_ || started_ < entries_.size(); });
      --sleepingWorkers_;
    }
    if (stopping_) return;
    Entry* entry = &entries_[started_++];
    lock.unlock();
    graveyard_->FreeBuried();
    std::unique_ptr<Report> report = CheckSource(ctx, *entry->Source, options_);
    lock.lock();
    entry->Result = std::move(report);
    entry->Done = true;
    // Only the oldest entry is waited for; a later one is found done when its turn comes.
    if (takerWaits_ && entry == &entries_.front()) headDone_.notify_one();
  }
}

}  // namespace quillet::python
