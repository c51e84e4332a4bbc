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

}  // namespace kestrane
