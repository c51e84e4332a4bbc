// The picture of PNG bytes in memory, through the image window's decoder, and the checksum of
// its pixels that receipts compare.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "picture/Picture.h"

namespace quillet::repair {

// `memory` bounds what the pixels and rows may take (a larger image is not decoded).
picture::Picture DecodeBytes(const uint8_t* data, std::size_t size, uint64_t memory = uint64_t{1} << 30);

// SHA-256 (hex) of the decoded pixels as 8-bit RGBA rows, top row first, followed for a 16-bit
// image by its unfiltered rows, so that a change in any sample shows. None when the picture
// does not decode whole (no pixels, or rows that could not be decoded).
std::optional<std::string> PixelDigest(const picture::Picture& picture);

}  // namespace quillet::repair
