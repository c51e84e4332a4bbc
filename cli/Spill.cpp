#include "cli/Spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace quillet::cli {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 16;

std::atomic<int> openFiles{0};
std::atomic<int> fileBudget{64};

// A file of our own that nothing else can open: made in TMPDIR (or /tmp) and unlinked at once;
// -1 when none can be made, or the budget is spent.
int OpenTemporary() {
  if (openFiles.fetch_add(1) >= fileBudget.load()) {
    openFiles.fetch_sub(1);
    return -1;
  }
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quillet-spill-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0)
    ::unlink(path.c_str());
  else
    openFiles.fetch_sub(1);
  return fd;
}

bool ReadAt(int fd, char* to, std::size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
    at += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

void Spill::SetFileBudget(int files) { fileBudget.store(files < 0 ? 0 : files); }

Spill::~Spill() { Close(); }

void Spill::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    openFiles.fetch_sub(1);
  }
  fd_ = -1;
}

void Spill::Append(std::string_view text) {
  buffer_ += text;
  if (buffer_.size() >= kPiece) Flush();
}

void Spill::Flush() {
  if (memoryOnly_ || buffer_.empty()) return;
  if (fd_ < 0 && (fd_ = OpenTemporary()) < 0) {
    memoryOnly_ = true;
    return;
  }
  std::size_t written = 0;
  while (written < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written == buffer_.size()) {
    inFile_ += written;
    buffer_.clear();
    return;
  }
  // The disk is full, say: what the file holds comes back, and the rest stays in memory.
  std::string kept(static_cast<std::size_t>(inFile_ + written), '\0');
  if (ReadAt(fd_, kept.data(), kept.size(), 0)) {
    buffer_ = kept + buffer_.substr(written);
    inFile_ = 0;
    memoryOnly_ = true;
    Close();
  } else {
    // Nothing can be read back either: the file stays, and the part that did not fit in it
    // waits in memory; no more is written to it.
    inFile_ += written;
    buffer_.erase(0, written);
    memoryOnly_ = true;
  }
}

void Spill::Drain(const std::function<void(std::string_view)>& emit) {
  if (fd_ >= 0 && inFile_ > 0) {
    std::string piece(kPiece, '\0');
    for (uint64_t at = 0; at < inFile_;) {
      const auto n = static_cast<std::size_t>(std::min<uint64_t>(kPiece, inFile_ - at));
      if (!ReadAt(fd_, piece.data(), n, at)) break;
      emit(std::string_view(piece.data(), n));
      at += n;
    }
  }
  Close();
  inFile_ = 0;
  if (!buffer_.empty()) emit(buffer_);
  buffer_.clear();
  buffer_.shrink_to_fit();
  memoryOnly_ = false;
}

}  // namespace quillet::cli
