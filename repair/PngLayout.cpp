/*
 * Splits PNG bytes into chunks by following each stored length to the next header, and builds
 * single new chunks. The walk and the builder share one CRC routine, so they agree on which bytes
 * a CRC covers.
 */
#include "repair/PngLayout.h"

#include <cstring>

#include "engine/Chunk.h"
#include "engine/Crc32.h"

namespace quillet::repair {

bool ChunkAt::Is(const char* type) const { return std::memcmp(Type.data(), type, 4) == 0; }

bool IsTypeByte(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

bool IsChunkType(const uint8_t* p) {
  return IsTypeByte(p[0]) && IsTypeByte(p[1]) && IsTypeByte(p[2]) && IsTypeByte(p[3]);
}

uint32_t ChunkCrc(const uint8_t* chunk, uint32_t length) {
  return CrcFinal(CrcUpdate(CrcPreset, chunk + 4, std::size_t{length} + 4));
}

Layout WalkLayout(const uint8_t* data, std::size_t size, std::size_t start) {
  Layout out;
  out.Signature = size >= 8 && std::memcmp(data, PngSignature.data(), 8) == 0;
  std::size_t pos = start;
  while (pos < size) {
    // A tail too short for a header is still listed, with length 0, a zeroed type and Whole false,
    // so that callers find the cut in the last entry.
    if (size - pos < 8) {
      ChunkAt c;
      c.Offset = static_cast<int64_t>(pos);
      out.Chunks.push_back(c);
      out.CutOff = true;
      pos = size;
      break;
    }
    const uint32_t length = BigEndian32(data + pos);
    if (length > MaxChunkLength || !IsChunkType(data + pos + 4)) {
      out.BadHeaderAtEnd = true;
      break;
    }
    ChunkAt c;
    c.Offset = static_cast<int64_t>(pos);
    c.Length = length;
    std::memcpy(c.Type.data(), data + pos + 4, 4);
    // At least 8 bytes remain here, so the subtraction cannot wrap.
    if (size - pos - 8 < std::size_t{length} + 4) {
      out.Chunks.push_back(c);
      out.CutOff = true;
      pos = size;
      break;
    }
    c.Whole = true;
    c.StoredCrc = BigEndian32(data + pos + 8 + length);
    c.ComputedCrc = ChunkCrc(data + pos, length);
    out.Chunks.push_back(c);
    // Length field, type and CRC take 12 bytes: an IHDR at 8 with length 13 ends at 33.
    pos += std::size_t{length} + 12;
    if (c.Is("IEND")) {
      out.EndedAtIend = true;
      break;
    }
  }
  out.End = static_cast<int64_t>(pos);
  return out;
}

std::vector<uint8_t> MakeChunk(const char* type, const uint8_t* data, std::size_t length) {
  std::vector<uint8_t> out(length + 12);
  const auto n = static_cast<uint32_t>(length);
  out[0] = static_cast<uint8_t>(n >> 24);
  out[1] = static_cast<uint8_t>(n >> 16);
  out[2] = static_cast<uint8_t>(n >> 8);
  out[3] = static_cast<uint8_t>(n);
  std::memcpy(out.data() + 4, type, 4);
  // An empty chunk such as IEND may come with null data, which memcpy must not be given.
  if (length > 0) std::memcpy(out.data() + 8, data, length);
  const uint32_t crc = ChunkCrc(out.data(), n);
  for (int i = 0; i < 4; ++i) out[8 + length + static_cast<std::size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return out;
}

}  // namespace quillet::repair
