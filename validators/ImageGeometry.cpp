/*
 * Turns the header's dimensions, bit depth, colour type and interlace type into row, pass and
 * image sizes. SetPixelLayout has to run first, because the row sizes depend on the BytesPerPixel
 * and PixelsPerByte it leaves in CheckState; SetPassGeometry then fills the pass table and the
 * totals. Most sizes exist twice, in 32 bits through the Wrap functions and in 64 bits, so a
 * change to the row or pass rule has to be made in both forms.
 */
#include "validators/ImageGeometry.h"

#include <array>
#include <cstdint>

#include "engine/Wrap.h"
#include "engine/PngFormat.h"

namespace quillet {
namespace {

using png::Adam7;

// Pixels (or rows) of a pass along one axis: (size + step - origin - 1) div step.
int32_t PassExtent(int32_t size, int32_t origin, int32_t step) {
  // A pass that starts beyond the edge comes out as 0: with origin 4 and step 8, size 5 gives 8 /
  // 8 = 1 and size 4 gives 7 / 8 = 0.
  return WrapDiv(WrapSub(WrapAdd(size, step), WrapAdd(origin, 1)), step);
}

}  // namespace

int64_t SaturatedProduct(int64_t a, int64_t b) {
  // Dividing the limit tests for overflow before the multiplication, as signed overflow is
  // undefined; the test for 0 keeps the division legal.
  if (a != 0 && b > INT64_MAX / a) return INT64_MAX;
  return a * b;
}

void SetPixelLayout(CheckState& state) {
  const uint8_t depth = state.ImageHeader.BitDepth;
  // Both are cleared first, so nothing from an earlier header survives in a branch that sets only
  // one of them.
  state.BytesPerPixel = 0;
  state.PixelsPerByte = 0;
  switch (state.ImageHeader.ColorType) {
    case 2:
      // Three samples per pixel: depth 8 gives 3 bytes and 16 gives 6, while depth 2 gives 6 / 8 =
      // 0, which means no layout.
      state.BytesPerPixel = static_cast<uint8_t>(depth * 3 / 8);
      break;
    case 4:
      state.BytesPerPixel = static_cast<uint8_t>(depth / 4);
      break;
    case 6:
      state.BytesPerPixel = static_cast<uint8_t>(depth / 2);
      break;
    default:  // one sample per pixel: greyscale, palette index and unknown types
      // Depth 8 passes both tests and sets both fields to 1; the size functions ask BytesPerPixel
      // first.
      if (depth >= 8) state.BytesPerPixel = static_cast<uint8_t>(depth / 8);
      if (depth <= 8 && depth != 0) state.PixelsPerByte = static_cast<uint8_t>(8 / depth);
      break;
  }
}

int32_t PixelBytes(const CheckState& state, int32_t width) {
  if (state.BytesPerPixel != 0) return WrapMul(width, state.BytesPerPixel);
  if (state.PixelsPerByte != 0) {
    const int32_t perByte = state.PixelsPerByte;
    // Rounds up to whole bytes: 10 pixels at 8 per byte give (10 + 8 - 1) / 8 = 2.
    return WrapDiv(WrapSub(WrapAdd(width, perByte), 1), perByte);
  }
  return width;
}

int32_t RowSize(const CheckState& state, int32_t width, int32_t height) {
  // An empty pass has no rows, so it must not be charged a filter byte either.
  if (width == 0 || height == 0) return 0;
  return WrapAdd(PixelBytes(state, width), 1);
}

namespace {

// Needs b not negative, or INT64_MAX - b would itself overflow.
int64_t SaturatedSum(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// Bytes of one row of `width` pixels with its filter byte, in 64 bits; 0 for an empty pass.
int64_t RowSize64(const CheckState& state, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  if (state.BytesPerPixel != 0) return width * state.BytesPerPixel + 1;
  if (state.PixelsPerByte != 0) return (width + state.PixelsPerByte - 1) / state.PixelsPerByte + 1;
  return width + 1;
}

}  // namespace

void SetPassGeometry(CheckState& state) {
  const ImageHeaderFields& header = state.ImageHeader;
  // Passes beyond PassCount stay zeroed, so a non-interlaced image leaves nothing behind in
  // entries 1 to 6.
  state.Passes.fill(PassInfo{});
  state.ImageDataSize64 = 0;
  if (header.InterlaceType == 1) {
    state.PassCount = 7;
    state.TotalRows = 0;
    state.ImageDataSize = 0;
    for (std::size_t p = 0; p < Adam7.size(); ++p) {
      PassInfo& pass = state.Passes[p];
      pass.Width = PassExtent(header.Width, Adam7[p].XOrigin, Adam7[p].XStep);
      pass.Height = PassExtent(header.Height, Adam7[p].YOrigin, Adam7[p].YStep);
      pass.BytesPerRow = RowSize(state, pass.Width, pass.Height);
      // The operands are widened before the step is added, so a width near 2^31 cannot overflow;
      // the comparison makes a pass that starts past the edge 0.
      const int64_t width64 = header.Width > Adam7[p].XOrigin
                                  ? (int64_t{header.Width} - Adam7[p].XOrigin + Adam7[p].XStep - 1) / Adam7[p].XStep
                                  : 0;
      const int64_t height64 = header.Height > Adam7[p].YOrigin
                                   ? (int64_t{header.Height} - Adam7[p].YOrigin + Adam7[p].YStep - 1) / Adam7[p].YStep
                                   : 0;
      pass.BytesPerRow64 = RowSize64(state, width64, height64);
      state.ImageDataSize64 = SaturatedSum(state.ImageDataSize64, SaturatedProduct(pass.BytesPerRow64, height64));
      // Rows are counted over all passes, so an interlaced 8 x 8 image has 1 + 1 + 1 + 2 + 2 + 4 +
      // 4 = 15 of them.
      state.TotalRows = WrapAdd(state.TotalRows, pass.Height);
      state.ImageDataSize = WrapAdd(state.ImageDataSize, WrapMul(pass.BytesPerRow, pass.Height));
    }
  } else {
    state.PassCount = 1;
    PassInfo& pass = state.Passes[0];
    pass.Width = header.Width;
    pass.Height = header.Height;
    pass.BytesPerRow = RowSize(state, pass.Width, pass.Height);
    pass.BytesPerRow64 = RowSize64(state, header.Width, header.Height);
    // SaturatedProduct takes no negative operand, hence the test on the height.
    state.ImageDataSize64 = header.Height > 0 ? SaturatedProduct(pass.BytesPerRow64, header.Height) : 0;
    state.TotalRows = header.Height;
    state.ImageDataSize = WrapMul(pass.BytesPerRow, header.Height);
  }
}

// Works from the header and the pixel layout alone, not from state.Passes, so it does not depend
// on SetPassGeometry having run.
int64_t FilteredSize64(const CheckState& state) {
  const ImageHeaderFields& header = state.ImageHeader;
  auto rowBytes = [&state](int64_t width) -> int64_t {
    if (state.BytesPerPixel != 0) return width * state.BytesPerPixel;
    if (state.PixelsPerByte != 0) return (width + state.PixelsPerByte - 1) / state.PixelsPerByte;
    return width;
  };
  auto passBytes = [&](int64_t origin, int64_t step, int64_t yOrigin, int64_t yStep) -> int64_t {
    const int64_t width = header.Width > origin ? (header.Width - origin + step - 1) / step : 0;
    const int64_t height = header.Height > yOrigin ? (header.Height - yOrigin + yStep - 1) / yStep : 0;
    // A pass without pixels adds nothing, not even filter bytes: a 1 x 1 interlaced image counts
    // its first pass only.
    return width > 0 && height > 0 ? (rowBytes(width) + 1) * height : 0;
  };
  // Origin 0 and step 1 on both axes make the whole image a single pass.
  if (header.InterlaceType != 1) return passBytes(0, 1, 0, 1);
  int64_t total = 0;
  for (const png::Adam7Pass& pass : Adam7) total += passBytes(pass.XOrigin, pass.XStep, pass.YOrigin, pass.YStep);
  return total;
}

int64_t DeinterlacedSize64(const CheckState& state) {
  const int64_t width = state.ImageHeader.Width, height = state.ImageHeader.Height;
  if (width <= 0 || height <= 0) return 0;
  // Taking 1 off removes the filter byte: 10 x 4 RGB at depth 8 gives (31 - 1) * 4 = 120. The
  // early return matters here, since RowSize64 is 0 for an empty image and would become -1.
  return SaturatedProduct(height, RowSize64(state, width, height) - 1);
}

int32_t DeinterlacedSize(const CheckState& state) {
  return WrapMul(state.ImageHeader.Height, PixelBytes(state, state.ImageHeader.Width));
}

}  // namespace quillet
