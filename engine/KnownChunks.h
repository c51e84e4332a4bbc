// The known-chunk table: fifteen classic entries, looked up in this order, then the entries of
// the PNG Third Edition mode, which the walker finds only when the mode is on.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace quillet {

class CheckContext;
class tChunk;

// A validator reads the chunk data through ReadData, adds its messages, ends with CheckCrc and
// returns its worst severity (0-3) or StopValue when the walk must stop.
using Validator = uint16_t (*)(CheckContext& ctx, tChunk& chunk);

struct KnownChunk {
  std::string_view Name;
  Validator Validate;
  bool Repeatable;
  std::string_view Description;
};

constexpr int ClassicChunkCount = 15;
constexpr int Png3ChunkCount = 18;

const std::array<KnownChunk, ClassicChunkCount>& KnownChunkTable();
const std::array<KnownChunk, Png3ChunkCount>& Png3ChunkTable();
// Entry `index` of both tables together (the classic ones first): the index of FindKnownChunk
// and of the Seen flags.
const KnownChunk& KnownChunkEntry(int index);
// Index (0-based) of the entry whose name equals the four bytes exactly, or -1. The first form
// finds the Third Edition entries only when `png3` is set; the second always does (ChunkSeen).
int FindKnownChunk(const uint8_t type[4], bool png3 = false);
int FindKnownChunk(std::string_view name);

}  // namespace quillet
