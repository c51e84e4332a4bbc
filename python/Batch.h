// Checking many sources on worker threads of our own, with the reports handed back in the
// order the sources were given. The caller decides how many sources are in flight (it keeps the
// bytes of each alive until its report has been taken), so memory stays bounded however long
// the input is. Plain C++: no Python object is touched here, so the workers never need the GIL.
#pragma once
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

// The report of one source, as check() gives it, checked with `ctx`.
Report CheckSource(CheckContext& ctx, const BatchSource& source, const CheckOptions& options);

class BatchRunner {
 public:
  BatchRunner(unsigned threads, const CheckOptions& options);
  ~BatchRunner();  // lets the checks under way finish, then joins the workers
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;

  void Submit(BatchSource source);
  // Sources submitted whose reports have not been taken.
  std::size_t InFlight() const;
  // Waits for the oldest source still in flight and returns its report (none may be in flight).
  Report TakeNext();

 private:
  struct Entry {
    BatchSource Source;
    Report Result;
    bool Done = false;
  };
  void Work();

  const CheckOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable workReady_;  // a source waits to be started, or the runner stops
  std::condition_variable headDone_;   // the oldest entry is done
  std::deque<std::unique_ptr<Entry>> entries_;  // in submission order, until taken
  std::deque<Entry*> waiting_;                  // submitted, not started
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quillet::python
