#include "python/Batch.h"

#include <exception>

namespace quillet::python {

Report CheckSource(CheckContext& ctx, const BatchSource& source, const CheckOptions& options) {
  try {
    if (source.InMemory) return CheckBytesToReport(ctx, source.Name, source.Data, source.Size, options);
    Report report = CheckPathToReport(ctx, source.Name, options);
    if (!source.Shown.empty()) report.File = source.Shown;
    return report;
  } catch (const std::exception&) {
    // Out of memory outside the check's own guard: the one source fails, not the batch.
    Report report;
    report.File = source.Name;
    report.Png3 = options.Png3;
    report.Stop = StopKind::Internal;
    report.StopText = "Fatal internal error!";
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
    waiting_.clear();
  }
  workReady_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void BatchRunner::Submit(BatchSource source) {
  auto entry = std::make_unique<Entry>();
  entry->Source = std::move(source);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(entry.get());
    entries_.push_back(std::move(entry));
  }
  workReady_.notify_one();
}

std::size_t BatchRunner::InFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

Report BatchRunner::TakeNext() {
  std::unique_lock<std::mutex> lock(mutex_);
  headDone_.wait(lock, [this] { return entries_.front()->Done; });
  Report report = std::move(entries_.front()->Result);
  entries_.pop_front();
  return report;
}

void BatchRunner::Work() {
  CheckContext ctx;  // one per worker, file after file
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    Entry* entry = waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    Report report = CheckSource(ctx, entry->Source, options_);
    lock.lock();
    entry->Result = std::move(report);
    entry->Done = true;
    // Only the oldest entry is waited for; a later one is found done when its turn comes.
    if (entry == entries_.front().get()) headDone_.notify_one();
  }
}

}  // namespace quillet::python
