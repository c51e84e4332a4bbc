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
  // O_NONBLOCK only for the open itself, which would otherwise wait for a FIFO's writer.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    openError_ = errno;
    return false;
  }
  struct stat st {};
  // A directory "opens" but cannot be read.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    openError_ = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    openError_ = errno;
    ::close(fd);
    return false;
  }
  openError_ = 0;
  mode_ = static_cast<uint32_t>(st.st_mode);
  fd_ = fd;
  pos_ = 0;
  size_ = static_cast<int64_t>(st.st_size);
  mtime_ = st.st_mtime;
  regular_ = S_ISREG(st.st_mode);
  aheadLength_ = 0;
  if (S_ISBLK(st.st_mode)) {
    // A block device reports no size of its own; its end is found by seeking there.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    size_ = end > 0 ? static_cast<int64_t>(end) : 0;
  } else if (!regular_) {
    stream_ = true;
    size_ = 0;
  }
  return true;
}

bool FileReader::FillTo(int64_t size) {
  if (!stream_) return true;
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  while (!streamEnded_ && size_ < size) {
    if (size_ >= StreamLimit) return false;
    const auto have = static_cast<std::size_t>(size_);
    streamBytes_.resize(have + kBlock);
    const ssize_t got = ::read(fd_, streamBytes_.data() + have, kBlock);
    if (got < 0 && errno == EINTR) continue;
    streamBytes_.resize(have + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    memory_ = streamBytes_.data();
    size_ = static_cast<int64_t>(streamBytes_.size());
    if (got < 0) {
      streamEnded_ = true;
      return false;
    }
    if (got == 0) streamEnded_ = true;
  }
  return true;
}

void FileReader::OpenMemory(const void* data, std::size_t size) {
  Close();
  // A null pointer would read as "not open"; an empty source still needs to be one.
  static const unsigned char kEmpty = 0;
  memory_ = size > 0 ? static_cast<const unsigned char*>(data) : &kEmpty;
  pos_ = 0;
  size_ = static_cast<int64_t>(size);
  regular_ = true;
}

void FileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = nullptr;
  stream_ = false;
  streamEnded_ = false;
  streamBytes_ = ByteBuffer();
  pos_ = 0;
  size_ = -1;
  mtime_ = 0;
  regular_ = false;
  aheadLength_ = 0;
}

int64_t FileReader::Size() const { return IsOpen() ? size_ : -1; }

bool FileReader::LastWriteTime(std::time_t& when) const {
  if (fd_ < 0) return false;
  when = mtime_;
  return true;
}

std::size_t FileReader::ReadShared(void* buffer, std::size_t count, int64_t position) const {
  if (stream_ || position < 0) return 0;
  if (memory_ == nullptr) return ReadAt(buffer, count, position);
  if (position >= size_) return 0;
  const std::size_t n = std::min(count, static_cast<std::size_t>(size_ - position));
  std::memcpy(buffer, memory_ + position, n);
  return n;
}

std::size_t FileReader::ReadAt(void* buffer, std::size_t count, int64_t position) const {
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

std::size_t FileReader::ReadSlow(void* buffer, std::size_t count) {
  std::size_t done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  if (stream_ && pos_ >= 0 && count <= static_cast<std::size_t>(StreamLimit)) FillTo(pos_ + static_cast<int64_t>(count));
  if (memory_ != nullptr || stream_) {
    if (pos_ < 0 || pos_ >= size_) return 0;
    done = std::min(count, static_cast<std::size_t>(size_ - pos_));
    if (done > 0) std::memcpy(out, memory_ + pos_, done);
    pos_ += static_cast<int64_t>(done);
    return done;
  }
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
    // A regular file ends at the size it had when opened, as far as the block is concerned: a
    // block that covers the rest of the file asks for no more, so the read that would only find
    // the end of the file is never made. Reads past that end still go to the file.
    std::size_t want = kAheadSize;
    if (regular_ && pos_ < size_ && size_ - pos_ < static_cast<int64_t>(kAheadSize))
      want = static_cast<std::size_t>(size_ - pos_);
    aheadLength_ = ReadAt(ahead_.data(), want, pos_);
    aheadStart_ = pos_;
    if (aheadLength_ == 0) break;
  }
  return done;
}

}  // namespace quillet
