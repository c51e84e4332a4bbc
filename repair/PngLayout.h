// The chunk layout of PNG bytes, walked by the headers alone and without judging anything but
// what the walk needs: where each chunk lies, whether it is whole, and its stored and computed
// CRCs. Diagnosis, search and repair share it; the check proper stays the judge of the rules.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet::repair {

inline constexpr std::array<uint8_t, 8> PngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Chunk data is at most 2^31 - 1 bytes.
inline constexpr uint32_t MaxChunkLength = 0x7FFFFFFFu;

struct ChunkAt {
  int64_t Offset = 0;  // of the length field
  uint32_t Length = 0;
  std::array<uint8_t, 4> Type{};
  bool Whole = false;  // the data and the CRC are inside the bytes
  uint32_t StoredCrc = 0, ComputedCrc = 0;  // when whole
  int64_t DataPos() const { return Offset + 8; }
  int64_t End() const { return Offset + 12 + int64_t{Length}; }
  bool CrcOk() const { return Whole && StoredCrc == ComputedCrc; }
  bool Is(const char* type) const;
  std::string TypeName() const { return std::string(Type.begin(), Type.end()); }
};

struct Layout {
  bool Signature = false;  // the first 8 bytes are the PNG signature
  std::vector<ChunkAt> Chunks;
  // Where the walk stopped: after IEND, at the end of the bytes, or at a header that is not one
  // (its type bytes are not letters, or its length passes 2^31 - 1).
  int64_t End = 0;
  bool EndedAtIend = false;
  bool BadHeaderAtEnd = false;  // the walk met bytes at End that are no chunk header
  // The last chunk runs past the end of the bytes (it is in Chunks, not whole).
  bool CutOff = false;
};

bool IsTypeByte(uint8_t b);
bool IsChunkType(const uint8_t* p);
// CRC-32 of the type and data of a chunk whose bytes begin at `chunk` (its length field).
uint32_t ChunkCrc(const uint8_t* chunk, uint32_t length);

// Walks the chunks of `size` bytes from `start` (after a signature). Stops after IEND, at the
// end of the bytes, or at a header that is no header.
Layout WalkLayout(const uint8_t* data, std::size_t size, std::size_t start = 8);

// The bytes of a chunk with its CRC computed.
std::vector<uint8_t> MakeChunk(const char* type, const uint8_t* data, std::size_t length);

}  // namespace quillet::repair
