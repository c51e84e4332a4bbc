// The checked file: read-only, positioned reads through pread(2), 64-bit sizes and positions.
// It can also be opened on bytes in memory (a PNG read from a pipe, a fuzz input, a test
// fixture), which are then read exactly as a regular file of that size would be.
//
// Whatever the name refers to, opening it never waits: a FIFO without a writer opens and reads
// as empty, a socket or a directory does not open. A FIFO or a character device (a pipe named
// as /dev/fd/N, /dev/zero, a terminal) is a stream: it is read once from its front, the bytes
// are kept in memory as they arrive, and its size is the count read so far; FillTo reads on.
#pragma once
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/ByteBuffer.h"

namespace quillet {

class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  bool Open(const std::string& name);  // read-only; false when it cannot be opened
  // Why the last Open failed (an errno value: EISDIR for a directory), 0 after one that worked.
  int OpenError() const { return openError_; }
  // The open file's st_mode; 0 for memory and when none is open.
  uint32_t Mode() const { return fd_ >= 0 ? mode_ : 0; }
  // Reads `size` bytes at `data` instead of a file; the caller keeps them alive until Close or
  // the next Open. Such a source has no last-write time.
  void OpenMemory(const void* data, std::size_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || memory_ != nullptr; }

  // Size, last-write time and kind as the file had them when it was opened (one fstat per open);
  // the size of a stream is the count of its bytes read so far.
  int64_t Size() const;              // -1 when no file is open
  bool LastWriteTime(std::time_t& when) const;
  bool IsRegular() const { return IsOpen() && regular_; }
  bool IsStream() const { return IsOpen() && stream_; }

  // A stream only: reads on until it holds `size` bytes or has ended. False after a read error,
  // or when it holds StreamLimit bytes and has not ended (what was read stays readable).
  bool FillTo(int64_t size);
  static constexpr int64_t StreamLimit = int64_t{1} << 30;

  int64_t Position() const { return pos_; }
  void Seek(int64_t position) { pos_ = position; }

  // Reads up to count bytes at the current position and advances it; returns the count read
  // (short at end of file or on an error).
  std::size_t Read(void* buffer, std::size_t count) {
    // A chunk's header, CRC and short data lie in the read-ahead block nearly always: served
    // here, inlined at the call, with no call of its own.
    if (aheadLength_ != 0 && pos_ >= aheadStart_ && count <= aheadLength_ &&
        pos_ - aheadStart_ <= static_cast<int64_t>(aheadLength_ - count)) {
      std::memcpy(buffer, ahead_.data() + (pos_ - aheadStart_), count);
      pos_ += static_cast<int64_t>(count);
      return count;
    }
    return ReadSlow(buffer, count);
  }

  // Reads up to `count` bytes at `position` and leaves the position as it is, so that several
  // threads may read one regular file, or bytes in memory, at once. A stream gives 0.
  std::size_t ReadShared(void* buffer, std::size_t count, int64_t position) const;

 private:
  // Small reads (chunk headers, CRCs, short chunks) are served from a read-ahead block, so a file
  // of small chunks costs one system call per block instead of several per chunk; large reads go
  // straight to the caller's buffer. The block is keyed by file offset, so Seek keeps it.
  static constexpr std::size_t kAheadSize = 65536;
  std::size_t ReadAt(void* buffer, std::size_t count, int64_t position) const;
  std::size_t ReadSlow(void* buffer, std::size_t count);

  int fd_ = -1;
  int openError_ = 0;
  uint32_t mode_ = 0;
  const unsigned char* memory_ = nullptr;  // the bytes of a source opened with OpenMemory, or
                                           // of a stream as far as it has been read
  bool stream_ = false;
  bool streamEnded_ = false;
  ByteBuffer streamBytes_;
  int64_t pos_ = 0;
  int64_t size_ = -1;
  std::time_t mtime_ = 0;
  bool regular_ = false;
  ByteBuffer ahead_;
  int64_t aheadStart_ = 0;
  std::size_t aheadLength_ = 0;  // 0: no valid block
};

}  // namespace quillet
