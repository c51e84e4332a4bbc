// The known-chunk table: fifteen entries, looked up in this order.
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

const std::array<KnownChunk, 15>& KnownChunkTable();
// Index (0-based) of the entry whose name equals the four bytes exactly, or -1.
int FindKnownChunk(const uint8_t type[4]);
int FindKnownChunk(std::string_view name);

}  // namespace quillet
