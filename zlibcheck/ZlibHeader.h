// The zlib stream header check (CMF and FLG).
#pragma once
#include <cstdint>

#include "engine/Chunk.h"

namespace quillet {

class CheckContext;
class tChunk;

// Adds the header's messages to the chunk, lowering `worst` to the lowest severity added.
// `header` is CMF in the high byte and FLG in the low byte.
void CheckZlibHeader(CheckContext& ctx, tChunk& chunk, uint16_t header, Verdict& worst);

}  // namespace quillet
