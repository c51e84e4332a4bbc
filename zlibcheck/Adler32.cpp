#include "zlibcheck/Adler32.h"

namespace quillet {

uint32_t AdlerUpdateScalar(uint32_t adler, const uint8_t* data, std::size_t length) {
  constexpr uint32_t kBase = 65521;
  constexpr std::size_t kRun = 5552;
  uint32_t s1 = adler & 0xFFFFu;
  uint32_t s2 = adler >> 16;
  while (length > 0) {
    std::size_t n = length < kRun ? length : kRun;
    length -= n;
    while (n-- > 0) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
  }
  return (s2 << 16) | s1;
}

uint32_t AdlerUpdate(uint32_t adler, const uint8_t* data, std::size_t length) {
  return AdlerUpdateScalar(adler, data, length);
}

}  // namespace quillet
