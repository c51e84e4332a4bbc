// What the extension chunks need from the rest of the walk.
#pragma once
#include <cstdint>

#include "engine/Chunk.h"

namespace quillet {

class CheckContext;
class tChunk;

// At IEND: dSIG chunks come in pairs, the opening one right after IHDR and the closing one right
// before IEND. Reported (as a notice) only when the file has dSIG chunks laid out otherwise.
void CheckSignaturePairs(CheckContext& ctx, tChunk& iend, Verdict& result);

}  // namespace quillet
