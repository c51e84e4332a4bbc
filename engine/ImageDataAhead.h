// A run of long IDAT chunks read ahead of the walk, on borrowed threads, with their CRCs: the
// walk takes each chunk's CRC from here instead of reading the chunk, and the image data analysis
// decodes the data where it lies. So a big file's image data is read once, on several threads,
// where the walk alone would read it and sum its CRCs on one thread, and the decoding read it
// again into memory.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace quillet {

class CheckContext;
class tChunk;

// The type of the chunks read ahead.
inline constexpr uint8_t kImageDataType[4] = {'I', 'D', 'A', 'T'};

struct ImageDataAhead {
  struct Part {
    int64_t DataPos = 0;  // of the chunk's data in the file
    int32_t Length = 0;
    uint32_t Crc = 0;     // the CRC register after the type and the data (not inverted)
    uint64_t Offset = 0;  // of the data in Data
  };
  std::vector<Part> Parts;  // in file order
  struct Free {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
  };
  using Memory = std::unique_ptr<uint8_t, Free>;
  Memory Data;

  // The part read ahead with this data position and length; null when there is none.
  const Part* Find(int64_t dataPos, int32_t length) const;
  // The index of that part in Parts; Parts.size() when there is none.
  std::size_t IndexOf(int64_t dataPos, int32_t length) const;
};

// At the first chunk of an IDAT run, before any of its data is read: when the run's chunks are
// long, hold enough data for the decoding in pieces (ImageSplit) and there are threads to borrow,
// reads the run's data into State.Ahead and sums their CRCs there, on the borrowed threads. Adds
// no message and leaves the file position as it was; reads that fail leave nothing read ahead,
// and the walk then reads (and reports) as it would have.
void ReadImageDataAhead(CheckContext& ctx, const tChunk& first);

}  // namespace quillet
