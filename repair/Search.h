// PNG files inside any file (a disk image, a document, a firmware blob, a core dump): the
// signature found by a streamed scan, each candidate walked by its chunk headers to its IEND and
// judged, and written out on request. Memory stays flat whatever the file's size: the scan reads
// blocks, a candidate's chunks are read piece by piece, and only a candidate of at most
// CheckInMemoryLimit bytes is held whole, for the full check.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillet::repair {

struct FoundPng {
  int64_t Offset = 0;
  int64_t Size = 0;        // bytes from the signature to the end of IEND, or to where the walk stopped
  int32_t Chunks = 0;
  int32_t CrcFailures = 0;
  bool Complete = false;   // the walk reached IEND
  std::string Verdict;     // "ok", "3 errors, 1 warning", "cut off at byte N", ...
  std::string Extracted;   // the file written, with --extract
};

struct SearchOptions {
  std::string ExtractDir;  // empty: write nothing
  std::string ExtractStem = "png";  // a PNG found at offset N is written as DIR/STEM-at-N.png (N in 12 digits)
  bool FullCheck = true;   // check candidates of at most CheckInMemoryLimit bytes with the real check
};

inline constexpr int64_t CheckInMemoryLimit = int64_t{64} << 20;

struct SearchResult {
  bool Ok = true;         // the file could be read to its end
  std::string Error;      // why not
  int64_t Scanned = 0;    // bytes read
  int64_t Found = 0;
};

// Calls `found` for each PNG signature in the file, in file order (a PNG inside another is found
// too).
SearchResult SearchFile(const std::string& path, const SearchOptions& options,
                        const std::function<void(const FoundPng&)>& found);

// The offsets of the PNG signature in a block of memory, for the scan and its tests.
void FindSignatures(const uint8_t* data, std::size_t size, const std::function<void(std::size_t)>& at);

}  // namespace quillet::repair
