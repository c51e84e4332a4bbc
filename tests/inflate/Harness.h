// Runs INFL_READDATA on a byte string through its C ABI, with a reader that delivers the input
// in pieces of a chosen size and a writer that keeps everything it is offered.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "kestrane.h"

namespace kestrane::test {

using Bytes = std::vector<uint8_t>;

struct InflateOptions {
  uint16_t InBufSize = 65528;
  uint16_t WindowSize = 32768;
  std::size_t Piece = SIZE_MAX;  // most bytes one read delivers
  int RefuseWrite = -1;          // 0-based write call that returns RefuseValue
  uint16_t RefuseValue = 7;
};

struct InflateRun {
  uint16_t Result = 0xFFFF;
  Bytes Output;
  std::vector<std::size_t> Writes;  // OutCount of every write call
  std::vector<bool> FromInput;      // whether it offered stored data from the input buffer
  // The output goes on in whole windows but for the last bytes: from the window in one write,
  // or from the input in pieces of one window.
  bool WholeWindows(std::size_t window) const {
    std::size_t total = 0;
    for (std::size_t k = 0; k + 1 < Writes.size(); ++k) {
      if (!FromInput[k] && Writes[k] != window) return false;
      if (FromInput[k] && total / window != (total + Writes[k] - 1) / window) return false;
      total += Writes[k];
      if (!FromInput[k + 1] && total % window != 0) return false;
    }
    return true;
  }
  unsigned Reads = 0;
  bool ReadAfterEnd = false;        // the reader was called again after it returned 0
  bool WriteAfterEnd = false;       // the writer was called after the reader returned 0
  bool StateConsistent = true;      // every callback saw a record in a consistent state
  uint16_t InCount = 0;
  uint8_t Tail[4] = {};             // first four bytes of the InData field after the call
  std::size_t Delivered = 0;        // bytes the reader handed over
  // Input bytes the stream took up: delivered minus left over.
  std::size_t Consumed() const { return Delivered - InCount; }
  bool Freed = false;               // InBuf and Window null after the call
};

InflateRun Inflate(const Bytes& input, const InflateOptions& options = {});

// The decompressed bytes as text, for readable comparisons.
inline std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Raw DEFLATE data of `data` from zlib (no zlib header or Adler-32).
Bytes ZlibDeflate(const Bytes& data, int level, int strategy = 0, int windowBits = 15, int memLevel = 8);

}  // namespace kestrane::test
