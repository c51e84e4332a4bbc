#include "zlibcheck/ZlibHeader.h"

#include "engine/CheckContext.h"

namespace quillet {

void CheckZlibHeader(CheckContext&, tChunk&, uint16_t, uint16_t&) {}

}  // namespace quillet
