// Signed 32-bit arithmetic with two's-complement wrap-around, free of undefined behaviour.
// Chunk-level values (lengths, remaining counts, row and image sizes) keep the semantics of a
// 32-bit signed integer: sums and products wrap modulo 2^32, division truncates toward zero.
#pragma once
#include <cstdint>

namespace quillet {

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Truncating division; INT32_MIN / -1 wraps to INT32_MIN. Division by zero yields 0.
constexpr int32_t WrapDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return WrapSub(0, a);
  return a / b;
}

}  // namespace quillet
