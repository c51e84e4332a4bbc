#include "cli/Stdout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillet::cli {

LineOutput::LineOutput(int fd, std::size_t block) : fd_(fd), block_(block) {}

bool LineOutput::Write(std::string_view piece) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_ != 0) return false;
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
  const std::size_t end = all ? pending_.size() : pending_.rfind('\n') + 1;  // npos + 1 == 0
  // Where the output stands before this write: a regular file written in part is cut back to it
  // plus the complete lines that were written. A pipe or terminal has no position.
  const off_t start = ::lseek(fd_, 0, SEEK_CUR);
  std::size_t done = 0;
  while (done < end) {
    const ssize_t n = ::write(fd_, pending_.data() + done, end - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      const std::size_t whole = pending_.rfind('\n', done == 0 ? std::string::npos : done - 1);
      const std::size_t keep = done == 0 || whole == std::string::npos ? 0 : whole + 1;
      struct stat st {};
      if (keep < done && start >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        (void)!::ftruncate(fd_, start + static_cast<off_t>(keep));
      pending_.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.erase(0, end);
  return true;
}

}  // namespace quillet::cli
