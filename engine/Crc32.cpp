#include "engine/Crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLET_CRC_X86 1
#endif

namespace quillet {

namespace {

constexpr uint32_t kPoly = 0xEDB88320u;  // x^32 + x^26 + ... + 1, reflected, x^32 left out

// Table t[k][b]: CRC of byte b followed by k zero bytes; t[0] is the standard byte table.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? kPoly ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
  return t;
}
constexpr auto kTables = MakeTables();

}  // namespace

namespace {

// a * b modulo the polynomial, in the reflected order (the top bit is x^0).
uint32_t MultiplyModulo(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1u) != 0 ? (b >> 1) ^ kPoly : b >> 1;
  }
  return product;
}

}  // namespace

uint32_t CrcJoin(uint32_t first, uint32_t second, uint64_t secondLength) {
  // first * x^(8 * secondLength), by squaring: x^8 is bit 23 in the reflected order.
  uint32_t power = 1u << 23, shifted = first;
  for (uint64_t n = secondLength; n != 0; n >>= 1) {
    if ((n & 1u) != 0) shifted = MultiplyModulo(shifted, power);
    power = MultiplyModulo(power, power);
  }
  return shifted ^ second;
}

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

#if defined(QUILLET_CRC_X86)

namespace {

// Folding with carry-less multiplication.
//
// Polynomials are bit-reflected, as the PNG CRC is: in a 16-byte block, bit 0 of byte 0 is the
// coefficient of x^127 and bit 7 of byte 15 that of x^0; a 64-bit lane holds x^63 in bit 0. A
// message M processed from register 0 ends with the register M(x) * x^32 mod P, so any block
// congruent to M modulo P can stand in for it. Folding keeps such a 128-bit stand-in X: with
// H its low lane (x^127..x^64) and L its high lane (x^63..x^0), X * x^D is congruent to
// H * (x^(64+D) mod P) + L * (x^D mod P), which is again 128 bits wide once multiplied out.
//
// PCLMULQDQ on reflected operands yields the product shifted by one place (it is a 127-bit
// result in a 128-bit field), and a 32-bit reflected remainder kept in the low half of a lane
// reads as that remainder times x^32. So the constant XPowMod(e) placed in a lane multiplies by
// x^(e+33), and folding across D bits uses e = D + 31 for H and e = D - 33 for L.

// x^e mod P as a 32-bit reflected value (bit 0 holds x^31).
constexpr uint32_t XPowMod(unsigned e) {
  uint32_t r = 0x80000000u;  // x^0
  for (unsigned i = 0; i < e; ++i) r = (r & 1u) ? (r >> 1) ^ kPoly : r >> 1;
  return r;
}

constexpr uint32_t kFold512Hi = XPowMod(512 + 31), kFold512Lo = XPowMod(512 - 33);
constexpr uint32_t kFold128Hi = XPowMod(128 + 31), kFold128Lo = XPowMod(128 - 33);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x00);  // H * constant for H
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x11);  // L * constant for L
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

bool CrcHasClmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

__attribute__((target("pclmul,sse4.1"))) uint32_t CrcUpdateClmul(uint32_t reg, const uint8_t* data,
                                                                  std::size_t length) {
  if (length < 64) return CrcUpdateSlicing8(reg, data, length);

  // The register, XORed into the first four message bytes, turns the rest into a CRC from 0.
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x1 = Load(data + 16);
  __m128i x2 = Load(data + 32);
  __m128i x3 = Load(data + 48);
  data += 64;
  length -= 64;

  // Four independent chains, each folded across the 512 bits of the other three and itself.
  const __m128i k512 = _mm_set_epi64x(kFold512Lo, kFold512Hi);
  while (length >= 64) {
    x0 = Fold(x0, k512, Load(data));
    x1 = Fold(x1, k512, Load(data + 16));
    x2 = Fold(x2, k512, Load(data + 32));
    x3 = Fold(x3, k512, Load(data + 48));
    data += 64;
    length -= 64;
  }

  const __m128i k128 = _mm_set_epi64x(kFold128Lo, kFold128Hi);
  __m128i x = Fold(x0, k128, x1);
  x = Fold(x, k128, x2);
  x = Fold(x, k128, x3);
  while (length >= 16) {
    x = Fold(x, k128, Load(data));
    data += 16;
    length -= 16;
  }

  // The stand-in block, run through the table from register 0, gives the register so far.
  alignas(16) uint8_t block[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(block), x);
  return CrcUpdateSlicing8(CrcUpdateSlicing8(0, block, 16), data, length);
}

#else

bool CrcHasClmul() { return false; }

uint32_t CrcUpdateClmul(uint32_t reg, const uint8_t* data, std::size_t length) {
  return CrcUpdateSlicing8(reg, data, length);
}

#endif

uint32_t CrcUpdate(uint32_t reg, const uint8_t* data, std::size_t length) {
  static const bool useClmul = CrcHasClmul();
  if (useClmul && length >= CrcClmulMinLength) return CrcUpdateClmul(reg, data, length);
  return CrcUpdateSlicing8(reg, data, length);
}

}  // namespace quillet
