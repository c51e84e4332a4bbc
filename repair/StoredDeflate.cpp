#include "repair/StoredDeflate.h"

#include <algorithm>

#include "zlibcheck/Adler32.h"

namespace quillet::repair {

std::vector<uint8_t> ZlibStored(const uint8_t* data, std::size_t size) {
  constexpr std::size_t kBlock = 65535;
  std::vector<uint8_t> out;
  out.reserve(size + size / kBlock * 5 + 16);
  // CMF 0x78: DEFLATE, 32 KiB window; FLG 0x01: fastest level, check bits make 0x7801 % 31 == 0.
  out.push_back(0x78);
  out.push_back(0x01);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kBlock, size - at);
    const bool final = at + n == size;
    out.push_back(final ? 1 : 0);  // BFINAL, BTYPE 00 (stored), the rest of the byte padding
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), data + at, data + at + n);
    at += n;
  } while (at < size);
  const uint32_t adler = AdlerUpdate(AdlerStart, data, size);
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(adler >> (8 * i)));
  return out;
}

}  // namespace quillet::repair
