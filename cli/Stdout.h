// The program's standard output: written in whole lines, so that whoever reads it, and whatever
// stops it, never gets a line cut in two. Lines are collected and written a block at a time
// (each flush writes the complete lines collected so far). When a write fails, nothing more is
// written, and when the output is a regular file whose last write ended inside a line, the file
// is cut back to the end of the last complete line. Safe to call from several threads (a
// question asked by a checking thread flushes what was written before it).
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace quillet::cli {

class LineOutput {
 public:
  // `block`: a flush happens by itself once this much is collected.
  LineOutput(int fd, std::size_t block);
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // False once a write has failed (Error() is then its errno), in this call or an earlier one.
  bool Write(std::string_view piece);
  // Writes the complete lines collected; with `all`, a last unfinished line as well.
  bool Flush(bool all = false);
  int Error() const;

 private:
  bool FlushLocked(bool all);

  mutable std::mutex mutex_;
  int fd_;
  std::size_t block_;
  std::string pending_;
  int error_ = 0;
};

}  // namespace quillet::cli
