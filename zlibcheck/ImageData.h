// The image data analysis: decompresses an image stream held by one or more chunks and reports
// the zlib header, the decoder's result, the decompressed size against the size the geometry
// needs, the Adler-32 and the filter statistics, on the record where reading stopped.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/CheckState.h"

namespace quillet {

class CheckContext;
class tChunk;

// The row layout an image stream is scanned with: the IHDR image's, or an animation frame's.
struct StreamGeometry {
  uint8_t PassCount = 0;  // 1 or 7; 0 when no IHDR chunk gave a layout
  std::array<PassInfo, 7> Passes{};
  int32_t TotalRows = 0;
  int32_t ImageDataSize = 0;
  int64_t ImageDataSize64 = 0;
};

// The geometry of the IHDR image, as the check state holds it.
StreamGeometry ImageGeometryOf(const CheckState& st);

struct ImageStream {
  std::vector<tChunk*> Parts;  // the chunks whose data form the stream, in order
  // The file's first IDAT run instead of Parts: the parts whose records have gone (Retired),
  // then `Linked` records from FirstLinked on, following Next.
  RetiredIdatParts* Retired = nullptr;
  tChunk* FirstLinked = nullptr;
  std::size_t Linked = 0;
  int32_t Skip = 0;            // bytes at the start of each part's data that are not stream data
  int64_t Cap = 0;             // decompressed bytes the stream may have; 0: no limit
  const char* What = "image data";  // names the data in the cap's error
  bool TrailingIsWarning = false;
  // PNG Third Edition mode: rows and sizes in 64 bits, and the palette indices of a
  // colour-mapped image checked against the palette.
  bool Png3 = false;
  // Offsets in the stream data (the parts' data after Skip, one after another) where its writer
  // began a deflate block at a byte boundary, ascending: places to split the decoding first.
  std::vector<uint64_t> BlockStarts;
};

// Decompresses and reports as described above. The file position is the same afterwards.
void AnalyseImageStream(CheckContext& ctx, const ImageStream& stream, const StreamGeometry& geometry);

// The end-of-run hook of IDAT: analyses the file's first IDAT run (the chunks of type IDAT that
// follow the first one without a gap in the file).
void AnalyseImageData(CheckContext& ctx);

}  // namespace quillet
