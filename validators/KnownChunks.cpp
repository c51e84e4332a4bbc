#include "validators/KnownChunks.h"

#include <cstring>

namespace quillet {

int FindKnownChunk(const uint8_t type[4], bool png3) {
  for (std::size_t i = 0; i < KnownChunkTable.size(); ++i) {
    const KnownChunk& entry = KnownChunkTable[i];
    if ((png3 || !entry.Png3Only) && std::memcmp(entry.Name.data(), type, 4) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quillet
