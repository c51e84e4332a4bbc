#include "python/Batch.h"

#include <exception>

namespace quillet::python {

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
}

void BatchRunner::Submit(std::vector<BatchSource>& sources) {
  if (sources.empty()) return;
  std::vector<std::unique_ptr<Entry>> made;
  made.reserve(sources.size());
  for (BatchSource& s : sources) {
    made.push_back(std::make_unique<Entry>());
    made.back()->Source = std::move(s);
  }
  sources.clear();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : made) entries_.push_back(std::move(e));
    wake = sleepingWorkers_ > 0;
  }
  if (wake) workReady_.notify_all();
}

bool BatchRunner::TakeDone(std::deque<std::unique_ptr<Report>>& out, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!entries_.front()->Done) {
    takerWaits_ = true;
    const bool done = headDone_.wait_for(lock, wait, [this] { return entries_.front()->Done; });
    takerWaits_ = false;
    if (!done) return false;
  }
  while (!entries_.empty() && entries_.front()->Done) {
    out.push_back(std::move(entries_.front()->Result));
    entries_.pop_front();
    --started_;
  }
  return true;
}

void BatchRunner::Work() {
  CheckContext ctx;  // one per worker, file after file
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!stopping_ && started_ == entries_.size()) {
      ++sleepingWorkers_;
      workReady_.wait(lock, [this] { return stopping_ || started_ < entries_.size(); });
      --sleepingWorkers_;
    }
    if (stopping_) return;
    Entry* entry = entries_[started_++].get();
    lock.unlock();
    std::unique_ptr<Report> report = CheckSource(ctx, entry->Source, options_);
    lock.lock();
    entry->Result = std::move(report);
    entry->Done = true;
    // Only the oldest entry is waited for; a later one is found done when its turn comes.
    if (takerWaits_ && entry == entries_.front().get()) headDone_.notify_one();
  }
}

}  // namespace quillet::python
