// The program's standard output: written in whole lines, so that whoever reads it, and whatever
// stops it, never gets a line cut in two. Lines are collected and written a block at a time
// (each flush writes the complete lines collected so far). A line longer than a block (the JSON
// line of a file of a million chunks is hundreds of megabytes) goes out in blocks as it comes,
// so that it is never held whole; a failed write then cuts a regular file back to where that
// line began. When a write fails, nothing more is
// written, and when the output is a regular file whose last write ended inside a line, the file
// is cut back to the end of the last complete line. Safe to call from several threads (a
// question asked by a checking thread flushes what was written before it).
#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>
#include <sys/types.h>
#include <string>
#include <string_view>

namespace quillet::cli {

class LineOutput {
 public:
  // `block`: a flush happens by itself once this much is collected.
  LineOutput(int fd, std::size_t block);
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // False once a write has failed (Error() is then its errno), in this call or an earlier one.
  bool Write(std::string_view piece);
  // Writes the complete lines collected; with `all`, a last unfinished line as well.
  bool Flush(bool all = false);
  int Error() const;
  // Where the output, when it is a regular file, ends after its last complete line as written so
  // far (-1 when it has no position): what an interrupted run cuts it back to. Lock-free, for a
  // signal handler.
  int Fd() const { return fd_; }
  off_t SafeEnd() const { return safeEnd_.load(std::memory_order_acquire); }

 private:
  bool FlushLocked(bool all);

  mutable std::mutex mutex_;
  int fd_;
  std::size_t block_;
  std::string pending_;
  std::size_t complete_ = 0;  // bytes of pending_ up to the end of its last complete line
  bool inLine_ = false;       // part of an unfinished line has been written
  off_t lineStart_ = -1;      // where that line begins in the output, when it has a position
  int error_ = 0;
  std::atomic<off_t> safeEnd_{-1};
};

// Until the program ends, SIGINT, SIGTERM and SIGHUP cut a regular file that `out` writes back to
// the end of its last complete line (a JSON line of a large file goes out in blocks), then end
// the program as the signal would.
void CutOutputOnSignals(const LineOutput& out);

}  // namespace quillet::cli
