// Unaligned 64-bit words of bytes, as the decoder's refills and copies use them.
#pragma once
#include <cstdint>
#include <cstring>

namespace kestrane {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian hosts: the first byte in the low bits
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// 32 bytes as one vector: the code loops compiled with AVX2 move them in one load and one
// store (where memcpy of 32 bytes gives two of 16), the others in two of each.
typedef uint8_t Bytes32 __attribute__((vector_size(32), aligned(1), may_alias));

[[gnu::always_inline]] inline void Copy32(uint8_t* to, const uint8_t* from) {
  *reinterpret_cast<Bytes32*>(to) = *reinterpret_cast<const Bytes32*>(from);
}

[[gnu::always_inline]] inline void Fill32(uint8_t* to, uint8_t byte) {
  Bytes32 v = {};
  v += byte;
  *reinterpret_cast<Bytes32*>(to) = v;
}

}  // namespace kestrane
