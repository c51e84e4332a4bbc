#include "engine/Chunk.h"

#include <algorithm>
#include <cstring>

namespace quillet {

MessageTexts::~MessageTexts() {
  while (block_ != nullptr) {
    char* previous;
    std::memcpy(&previous, block_, sizeof previous);
    delete[] block_;
    block_ = previous;
  }
}

std::string_view MessageTexts::Add(std::string_view text) {
  if (text.size() > size_ - used_) {
    std::size_t size = block_ == nullptr ? kFirstBlock : std::min(2 * size_, kLargestBlock);
    size = std::max(size, text.size());
    char* block = new char[sizeof(char*) + size];
    std::memcpy(block, &block_, sizeof block_);
    block_ = block;
    used_ = 0;
    size_ = size;
  }
  char* const at = block_ + sizeof(char*) + used_;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

std::string TypeText(const tChunk& chunk) {
  return std::string(reinterpret_cast<const char*>(chunk.ChunkType.data()), 4);
}

namespace {
constexpr uint8_t LowerCaseBit = 0x20;
bool Bit5(const tChunk& chunk, int index) { return (chunk.ChunkType[static_cast<std::size_t>(index)] & LowerCaseBit) != 0; }
}  // namespace

bool IsCritical(const tChunk& chunk) { return !Bit5(chunk, 0); }
bool IsPrivate(const tChunk& chunk) { return Bit5(chunk, 1); }
bool IsReservedSet(const tChunk& chunk) { return Bit5(chunk, 2); }
bool IsSafeToCopy(const tChunk& chunk) { return Bit5(chunk, 3); }

void SwapLong(uint32_t& v) {
  v = (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
void SwapLong(int32_t& v) {
  auto u = static_cast<uint32_t>(v);
  SwapLong(u);
  v = static_cast<int32_t>(u);
}
void SwapWord(uint16_t& v) { v = static_cast<uint16_t>((v >> 8) | (v << 8)); }
void SwapWord(int16_t& v) {
  auto u = static_cast<uint16_t>(v);
  SwapWord(u);
  v = static_cast<int16_t>(u);
}

void LowerWorst(uint16_t severity, tChunk& chunk) {
  if (severity < chunk.WorstSeverity())
    chunk.Status = static_cast<uint16_t>((chunk.Status & 1u) | ((severity & 3u) << 1));
}

}  // namespace quillet
