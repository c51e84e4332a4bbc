// The table row of the validator tests: one chunk checked after a 1 × 1 image header, with what
// the chunk's validator must say about it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/PngBuilder.h"

namespace quillet::test {

struct ChunkCase {
  const char* Shows;
  uint8_t ColorType;
  uint8_t BitDepth;
  Bytes Before;  // chunks between IHDR and the checked chunk
  std::string Type;
  Bytes Data;
  std::vector<std::string> Expected;  // the validator's messages, as BodyTexts gives them
  uint16_t Worst;
  char Separator = '.';
};

// Checks signature, IHDR, the chunks before, the checked chunk and IEND; then compares the
// record of the checked chunk (the last one of its type) with the row, and expects its CRC to
// match: every data byte, read or skipped, went into the CRC.
void CheckChunkCase(const ChunkCase& c);

// The record of the last chunk of this type, or nullptr.
const tChunk* LastOfType(const CheckOutcome& out, std::string_view type);

// Single chunks to put before the checked one.
Bytes ChunkBytes(std::string_view type, const Bytes& data = {});
Bytes Plte(int entries);  // all black
Bytes Idat();             // a zlib header only

}  // namespace quillet::test
