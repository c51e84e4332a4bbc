// The picture of a PNG file: the image data decoded to 8-bit RGBA pixels, with the rows that
// could not be decoded marked. No GUI; the desktop program shows the result and tests compare it.
//
// The image data is read anew from a byte source at the positions of the file's IDAT chunks
// (the first run of them, as the check reads it), joined and inflated through kestrane, then
// unfiltered row by row (all five filter types), de-interlaced (Adam7), expanded from every
// colour type and bit depth (palette and tRNS included) into
// straight (not premultiplied) RGBA.
// 16-bit samples are shown by their high byte.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillet::picture {

// One chunk of the file: its type and where its data lies.
struct ChunkSpan {
  std::array<uint8_t, 4> Type{};
  int64_t DataPos = 0;
  uint32_t Length = 0;
};

// Reads up to `count` bytes at `position` into `out`; returns how many it read (fewer at the end
// of the source or on a read error). Called from the decoding thread only.
using ReadAtFn = std::function<std::size_t(int64_t position, uint8_t* out, std::size_t count)>;

// The chunks of a PNG byte source of `size` bytes, walked by their headers after the 8-byte
// signature (not checked); stops at the first header that does not fit. For sources that were
// not checked by the engine (tests, tools).
std::vector<ChunkSpan> WalkChunkSpans(const ReadAtFn& read, int64_t size);

// Why a row could not be decoded.
enum class Damage : uint8_t {
  None = 0,
  DataMissing,      // the image data ends (or cannot be read) before the row is complete
  InvalidStream,    // the compressed data is invalid before the row is complete
  StreamEnded,      // the compressed stream ends properly, but before the row is complete
  IllegalFilter,    // the row starts with a filter type above 4 (decoded as type 0)
};

struct DecodeLimits {
  // Memory for the pixels, the unfiltered rows and the damage marks together.
  uint64_t MaxBytes = uint64_t{1} << 30;
};

// Called now and then with the share of rows done (0 to 1); returning false cancels the decode.
using ProgressFn = std::function<bool(double done)>;

struct Picture {
  // Empty when pixels were decoded (possibly with damaged rows); otherwise why none could be.
  std::string Problem;

  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColorType = 0;
  bool Interlaced = false;
  bool HasColourKey = false;  // a tRNS chunk names one greyscale or RGB value as transparent
  int PaletteEntries = 0;  // of the PLTE chunk before the image data; a larger index shows black

  std::vector<uint8_t> Rgba;  // Width x Height pixels, 4 bytes each (R, G, B, A), top row first
  // One byte per pixel, 1 where the pixel belongs to a row that could not be decoded; empty when
  // no row is damaged.
  std::vector<uint8_t> DamageMask;

  // The first damaged row in the order of the data: its pass (1 to 7; 1 when not interlaced),
  // its row within the pass (from 0), the image row it lies on, and why.
  Damage FirstDamage = Damage::None;
  int FirstDamagedPass = 0;
  int64_t FirstDamagedPassRow = -1;
  int64_t FirstDamagedImageRow = -1;
  int64_t DamagedRows = 0;       // rows of all passes that could not be decoded
  int64_t TotalRows = 0;         // rows of all passes
  unsigned InflateResult = 0;    // kestrane's result code
  bool BadZlibHeader = false;    // the two bytes before the DEFLATE data are no zlib header
  int IllegalFilterType = 0;     // the filter byte of the first illegal row, when that is first

  bool HasPixels() const { return Problem.empty(); }
  bool IsDamaged() const { return FirstDamage != Damage::None; }
  bool Damaged(uint32_t x, uint32_t y) const {
    return !DamageMask.empty() && DamageMask[std::size_t{y} * Width + x] != 0;
  }

  // The file's own sample values at a pixel, in channel order (one palette index for colour type
  // 3; grey; grey, alpha; R, G, B; R, G, B, A), at the file's bit depth. Empty outside the image
  // or for a pixel of a damaged row.
  std::vector<uint16_t> Samples(uint32_t x, uint32_t y) const;

  // The line shown under the image: the first damaged row and pass and why, or that all rows
  // were decoded.
  std::string DamageText() const;

  // Internal: the unfiltered rows of every pass, without their filter bytes.
  struct PassLayout {
    uint32_t Width = 0, Height = 0;
    uint64_t RowBytes = 0;  // without the filter byte
    uint64_t Offset = 0;    // of its first row in Raw
  };
  std::array<PassLayout, 7> Passes{};
  int PassCount = 1;
  std::vector<uint8_t> Raw;
};

// Decodes the picture of the file whose chunks are `chunks` (IHDR, PLTE and tRNS are read from
// the source as well). Never throws for bad data: a file that cannot be shown at all gets a
// Problem, a damaged one its marked rows.
Picture DecodePicture(const std::vector<ChunkSpan>& chunks, const ReadAtFn& read, const DecodeLimits& limits = {},
                      const ProgressFn& progress = {});

// The Adam7 pass (0 to 6) a pixel belongs to.
int Adam7Pass(uint32_t x, uint32_t y);

}  // namespace quillet::picture
