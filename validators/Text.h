// The keyword check and the line splitter that the tEXt and zTXt validators share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/Chunk.h"

namespace quillet {

class CheckContext;
class tChunk;

// Reads the keyword at the start of the chunk data up to and including its zero byte, shows it
// and reports its faults. The verdict's worst severity is the lowest among its messages; it
// stops the walk when a read failed.
Verdict CheckKeyword(CheckContext& ctx, tChunk& chunk);

// Takes one byte of text (plain or decompressed): updates the text state and adds the finished
// display lines to State.SourceChunk as info messages.
void FeedTextByte(CheckContext& ctx, uint8_t byte);
// The same for `count` bytes; once the echo has been cut (ChunkTextCutText) only the counts go on.
void FeedText(CheckContext& ctx, const uint8_t* data, std::size_t count);

}  // namespace quillet
