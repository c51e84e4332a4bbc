// The zlib stream header check (CMF and FLG).
#pragma once
#include <cstdint>

namespace quillet {

class CheckContext;
class tChunk;

// Adds the header's messages to the chunk, lowering `worst` to the lowest severity added.
// `header` is CMF in the high byte and FLG in the low byte.
void CheckZlibHeader(CheckContext& ctx, tChunk& chunk, uint16_t header, uint16_t& worst);

}  // namespace quillet
