#include "cli/Stdout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillet::cli {

LineOutput::LineOutput(int fd, std::size_t block) : fd_(fd), block_(block) {}

bool LineOutput::Write(std::string_view piece) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_ != 0) return false;
  // A JSON line of a file of a million chunks is hundreds of megabytes long: the library's
  // search, not a loop over the bytes.
  if (const void* newline = piece.empty() ? nullptr : ::memrchr(piece.data(), '\n', piece.size()))
    complete_ = pending_.size() + static_cast<std::size_t>(static_cast<const char*>(newline) - piece.data()) + 1;
  pending_.append(piece);
  return pending_.size() < block_ || FlushLocked(false);
}

bool LineOutput::Flush(bool all) {
  std::lock_guard<std::mutex> lock(mutex_);
  return FlushLocked(all);
}

int LineOutput::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

bool LineOutput::FlushLocked(bool all) {
  if (error_ != 0) return false;
  std::size_t end = all ? pending_.size() : complete_;
  if (end == 0 && pending_.size() >= block_) end = pending_.size();  // a line longer than a block
  if (end == 0) return true;
  // Where the output stands before this write: a regular file written in part is cut back to it
  // plus the complete lines that were written. A pipe or terminal has no position.
  const off_t start = ::lseek(fd_, 0, SEEK_CUR);
  std::size_t done = 0;
  while (done < end) {
    const ssize_t n = ::write(fd_, pending_.data() + done, end - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      const std::size_t whole = done == 0 ? std::string::npos : pending_.rfind('\n', done - 1);
      off_t cut = start;
      if (whole != std::string::npos)
        cut = start + static_cast<off_t>(whole + 1);
      else if (inLine_)
        cut = lineStart_;  // the unfinished line began in an earlier write
      struct stat st {};
      if (start >= 0 && cut >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && cut < start + static_cast<off_t>(done))
        (void)!::ftruncate(fd_, cut);
      pending_.clear();
      complete_ = 0;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (end > complete_) {
    // The write ended inside a line; note where that line began.
    if (complete_ > 0 || !inLine_) lineStart_ = start < 0 ? -1 : start + static_cast<off_t>(complete_);
    inLine_ = true;
    complete_ = 0;
  } else {
    inLine_ = false;
    complete_ -= end;
  }
  pending_.erase(0, end);
  return true;
}

}  // namespace quillet::cli
