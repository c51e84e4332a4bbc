#include "engine/Crc32.h"

#include <array>

namespace quillet {

namespace {

// Table t[k][b]: CRC of byte b followed by k zero bytes; t[0] is the standard byte table.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
  return t;
}
constexpr auto kTables = MakeTables();

}  // namespace

uint32_t CrcUpdateBytewise(uint32_t reg, const uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) reg = (reg >> 8) ^ kTables[0][(reg ^ data[i]) & 0xFFu];
  return reg;
}

uint32_t CrcUpdateSlicing8(uint32_t reg, const uint8_t* data, std::size_t length) {
  while (length >= 8) {
    uint32_t lo = reg ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                         uint32_t{data[3]} << 24);
    uint32_t hi = uint32_t{data[4]} | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 |
                  uint32_t{data[7]} << 24;
    reg = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
          kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
          kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    data += 8;
    length -= 8;
  }
  return CrcUpdateBytewise(reg, data, length);
}

bool CrcHasClmul() { return false; }

uint32_t CrcUpdateClmul(uint32_t reg, const uint8_t* data, std::size_t length) {
  return CrcUpdateSlicing8(reg, data, length);
}

uint32_t CrcUpdate(uint32_t reg, const uint8_t* data, std::size_t length) {
  return CrcUpdateSlicing8(reg, data, length);
}

}  // namespace quillet
