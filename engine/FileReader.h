// The checked file: read-only, positioned reads through pread(2), 64-bit sizes and positions.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace quillet {

class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  bool Open(const std::string& name);  // read-only; false when it cannot be opened
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  int64_t Size() const;              // -1 on failure
  bool LastWriteTime(std::time_t& when) const;
  int64_t Position() const { return pos_; }
  void Seek(int64_t position) { pos_ = position; }

  // Reads up to count bytes at the current position and advances it; returns the count read
  // (short at end of file or on an error).
  std::size_t Read(void* buffer, std::size_t count);

 private:
  int fd_ = -1;
  int64_t pos_ = 0;
};

}  // namespace quillet
