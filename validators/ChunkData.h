// Small reading helpers that the validators of the PNG Third Edition mode share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Chunk.h"

namespace quillet {

class CheckContext;
class tChunk;

// Reads up to `cap` bytes of the chunk's remaining data into `out` (replacing its contents)
// through ReadData, so that they pass the CRC; whatever lies beyond the cap is left to CheckCrc.
// False when a read failed.
bool ReadChunkData(CheckContext& ctx, tChunk& chunk, std::string& out, std::size_t cap);

// A zero-terminated field at the current position (a keyword, a profile or palette name, a
// language tag): its bytes, without the zero byte, are read through ReadData. The search ends
// after `limit` bytes, so that a chunk without a zero byte is not read byte by byte to its end.
struct NameField {
  std::string Bytes;
  bool Terminated = false;
};
bool ReadZeroTerminated(CheckContext& ctx, tChunk& chunk, NameField& field, std::size_t limit = 1024);
// The error for a field without its zero byte: "Keyword not terminated by a zero byte.", or,
// when the search stopped at its limit with data left, "... within its first 1024 bytes.".
void ReportUnterminated(CheckContext& ctx, tChunk& chunk, Verdict& result, std::string_view what,
                        const NameField& field);

// The byte at `offset` of `data`, big-endian words; callers check the bounds first.
inline uint8_t ByteAt(std::string_view data, std::size_t offset) { return static_cast<uint8_t>(data[offset]); }
inline uint16_t Be16At(std::string_view data, std::size_t offset) {
  return static_cast<uint16_t>((ByteAt(data, offset) << 8) | ByteAt(data, offset + 1));
}
inline uint32_t Be32At(std::string_view data, std::size_t offset) {
  return (uint32_t{ByteAt(data, offset)} << 24) | (uint32_t{ByteAt(data, offset + 1)} << 16) |
         (uint32_t{ByteAt(data, offset + 2)} << 8) | ByteAt(data, offset + 3);
}

// Latin-1 text fit for one message: control bytes as "*", at most `max` bytes, "..." after a cut.
std::string ShownLatin1(std::string_view text, std::size_t max = 79);

}  // namespace quillet
