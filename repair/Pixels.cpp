/*
 * Decodes PNG bytes held in memory and hashes the resulting pixels. The layout walk supplies the
 * chunk spans, and the decoder pulls their data through a bounded read callback.
 */
#include "repair/Pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/Sha256.h"
#include "repair/PngLayout.h"

namespace quillet::repair {

picture::Picture DecodeBytes(const uint8_t* data, std::size_t size, uint64_t memory) {
  const picture::ReadAtFn read = [data, size](int64_t position, uint8_t* out, std::size_t count) -> std::size_t {
    // A position outside the bytes reads as 0 bytes, which also keeps the subtraction below from
    // wrapping.
    if (position < 0 || static_cast<uint64_t>(position) >= size) return 0;
    const std::size_t n = std::min(count, size - static_cast<std::size_t>(position));
    std::memcpy(out, data + position, n);
    return n;
  };
  // The chunk the bytes end in counts with the data it has, so that a cut-off file shows the
  // rows it still holds.
  std::vector<picture::ChunkSpan> spans;
  for (const ChunkAt& c : WalkLayout(data, size).Chunks) {
    // A tail without all eight header bytes has no type or data position to pass on.
    if (c.Offset + 8 > static_cast<int64_t>(size)) break;
    picture::ChunkSpan span;
    span.Type = c.Type;
    span.DataPos = c.DataPos();
    // Example: a stored length of 8192 with data from byte 108 of 1000 is cut to 892.
    span.Length = c.Whole ? c.Length
                          : static_cast<uint32_t>(std::min<int64_t>(c.Length, static_cast<int64_t>(size) - c.DataPos()));
    spans.push_back(span);
  }
  picture::DecodeLimits limits;
  limits.MaxBytes = memory;
  return picture::DecodePicture(spans, read, limits);
}

std::optional<std::string> PixelDigest(const picture::Picture& picture) {
  if (!picture.HasPixels() || picture.IsDamaged()) return std::nullopt;
  Sha256 h;
  h.Update(picture.Rgba.data(), picture.Rgba.size());
  if (picture.BitDepth == 16) h.Update(picture.Raw.data(), picture.Raw.size());
  return Sha256Hex(h.Final());
}

}  // namespace quillet::repair
