// Image geometry derived from the IHDR fields: how pixels map to bytes, the row layout of every
// interlace pass and the size of the uncompressed image data. All sizes are signed 32-bit values
// that wrap like the chunk lengths do; a wrapped row size shows as a negative number, which the
// IHDR validator reports as an overflow.
#pragma once
#include <cstdint>

#include "engine/CheckState.h"

namespace quillet {

// a × b for sizes that are not negative, held at INT64_MAX: a 2^31-1 square image of 8-byte
// pixels needs 2^65 bytes.
int64_t SaturatedProduct(int64_t a, int64_t b);

// Sets BytesPerPixel and PixelsPerByte from ColorType and BitDepth. Either may stay 0: a
// combination that gives neither (bit depth 0, RGB at bit depth 1 or 2, ...) has no layout.
void SetPixelLayout(CheckState& state);

// Bytes of one row of `width` pixels without its filter byte. When the pixel layout is unset on
// both sides the row is taken as 1 byte per pixel, so no header leads to a division by zero.
int32_t PixelBytes(const CheckState& state, int32_t width);

// Bytes of one row of a pass including the filter-type byte; 0 for an empty pass.
int32_t RowSize(const CheckState& state, int32_t width, int32_t height);

// Clears all seven passes (filter counters included) and fills PassCount, Passes, TotalRows and
// ImageDataSize from ImageHeader and the pixel layout (and their 64-bit forms, BytesPerRow64 and
// ImageDataSize64). InterlaceType 1 gives the seven Adam7
// passes; any other value one pass covering the whole image.
void SetPassGeometry(CheckState& state);

// Bytes of the filtered image data (filter bytes included) of ImageHeader with the pixel layout
// set, counted in 64 bits, so that a size beyond what the 32-bit values above can hold shows as
// what it is.
int64_t FilteredSize64(const CheckState& state);

// Size of the image after defiltering and deinterlacing: height times one full row's pixel bytes.
int32_t DeinterlacedSize(const CheckState& state);
// The same in 64 bits, for the PNG Third Edition mode, whose sizes never wrap.
int64_t DeinterlacedSize64(const CheckState& state);

}  // namespace quillet
