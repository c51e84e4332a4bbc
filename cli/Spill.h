// Text kept for later in a temporary file, so that it need not stay in memory: the text log,
// which waits for the labels above it, the JSON chunk objects and log lines of rows that wait
// for rows before them, and the output of a file that waits for its turn with -j. Where no
// temporary file can be had or written, the text stays in memory instead; none of it is lost
// either way.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillet::cli {

class Spill {
 public:
  // How many temporary files all spills of the process may hold open at once; a spill that
  // would go beyond keeps its text in memory. The program sets it from the open-file limit, so
  // that waiting output never takes the descriptors the checked files need.
  static void SetFileBudget(int files);

  Spill() = default;
  Spill(const Spill&) = delete;
  Spill& operator=(const Spill&) = delete;
  ~Spill();

  void Append(std::string_view text);
  // Everything kept, in order and in pieces; afterwards the spill is empty.
  void Drain(const std::function<void(std::string_view)>& emit);
  bool Empty() const { return inFile_ == 0 && buffer_.empty(); }

 private:
  void Flush();  // the buffer into the file, or, when that fails, the file back into memory
  void Close();

  int fd_ = -1;
  bool memoryOnly_ = false;
  uint64_t inFile_ = 0;  // bytes in the file
  std::string buffer_;   // bytes after them
};

}  // namespace quillet::cli
