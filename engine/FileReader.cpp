#include "engine/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillet {

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const std::string& name) {
  Close();
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Only regular files (and block devices) can be checked; a directory "opens" but cannot be read.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  pos_ = 0;
  aheadLength_ = 0;
  return true;
}

void FileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = 0;
  aheadLength_ = 0;
}

int64_t FileReader::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileReader::LastWriteTime(std::time_t& when) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  when = st.st_mtime;
  return true;
}

std::size_t FileReader::ReadAt(void* buffer, std::size_t count, int64_t position) {
  std::size_t done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (done < count && fd_ >= 0) {
    ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(position) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t FileReader::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (done < count) {
    if (aheadLength_ > 0 && pos_ >= aheadStart_ && pos_ < aheadStart_ + static_cast<int64_t>(aheadLength_)) {
      const auto offset = static_cast<std::size_t>(pos_ - aheadStart_);
      const std::size_t n = std::min(count - done, aheadLength_ - offset);
      std::memcpy(out + done, ahead_.data() + offset, n);
      done += n;
      pos_ += static_cast<int64_t>(n);
      continue;
    }
    if (count - done >= kAheadSize / 2 || pos_ < 0) {
      const std::size_t got = ReadAt(out + done, count - done, pos_);
      done += got;
      pos_ += static_cast<int64_t>(got);
      break;
    }
    if (ahead_.empty()) ahead_.resize(kAheadSize);
    aheadLength_ = ReadAt(ahead_.data(), kAheadSize, pos_);
    aheadStart_ = pos_;
    if (aheadLength_ == 0) break;
  }
  return done;
}

}  // namespace quillet
