// A zlib stream (RFC 1950) of stored DEFLATE blocks, for image data re-encoded by a salvage.
// Stored blocks need no compression library and their output can be read back byte for byte
// against the input; the price is size (5 bytes in 65535 more than the data itself).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet::repair {

std::vector<uint8_t> ZlibStored(const uint8_t* data, std::size_t size);

}  // namespace quillet::repair
