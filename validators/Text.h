// The keyword check and the line splitter that the tEXt and zTXt validators share.
#pragma once
#include <cstdint>

namespace quillet {

class CheckContext;
class tChunk;

// Reads the keyword at the start of the chunk data up to and including its zero byte, shows it
// and reports its faults. Returns the lowest severity among its messages (3 when none), or
// StopValue when a read failed.
uint16_t CheckKeyword(CheckContext& ctx, tChunk& chunk);

// Takes one byte of text (plain or decompressed): updates the text state and adds the finished
// display lines to State.SourceChunk as info messages.
void FeedTextByte(CheckContext& ctx, uint8_t byte);

}  // namespace quillet
