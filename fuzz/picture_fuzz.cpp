// The picture decoder on any bytes: chunk walk, header, palette, transparency, inflate,
// unfiltering, de-interlacing and the sample lookup must never fail on the input, only report.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "picture/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quillet::picture;
  const ReadAtFn read = [data, size](int64_t pos, uint8_t* out, std::size_t count) -> std::size_t {
    if (pos < 0 || static_cast<uint64_t>(pos) >= size) return 0;
    const std::size_t n = count < size - static_cast<std::size_t>(pos) ? count : size - static_cast<std::size_t>(pos);
    std::memcpy(out, data + pos, n);
    return n;
  };
  DecodeLimits limits;
  limits.MaxBytes = 16 << 20;  // what a small input may ask for without the fuzzer running out
  const Picture pic = DecodePicture(WalkChunkSpans(read, static_cast<int64_t>(size)), read, limits);
  if (pic.HasPixels()) {
    (void)pic.DamageText();
    for (uint32_t y = 0; y < pic.Height; y += 1 + pic.Height / 16)
      for (uint32_t x = 0; x < pic.Width; x += 1 + pic.Width / 16) (void)pic.Samples(x, y);
  }
  return 0;
}
