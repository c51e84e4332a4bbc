#include "zlibcheck/Adler32.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillet {

namespace {

constexpr uint32_t kBase = 65521;
// The longest run whose sums cannot overflow 32 bits before they are reduced (RFC 1950 NMAX).
constexpr std::size_t kRun = 5552;

}  // namespace

uint32_t AdlerJoin(uint32_t first, uint32_t second, uint64_t secondLength) {
  const uint64_t a1 = first & 0xFFFFu, a2 = first >> 16, b1 = second & 0xFFFFu, b2 = second >> 16;
  const uint64_t s1 = (a1 + b1 + kBase - 1) % kBase;
  const uint64_t s2 = (a2 + b2 + secondLength % kBase * ((a1 + kBase - 1) % kBase)) % kBase;
  return static_cast<uint32_t>(s2 << 16 | s1);
}

uint32_t AdlerUpdateScalar(uint32_t adler, const uint8_t* data, std::size_t length) {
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

#if defined(__x86_64__)

namespace {

__attribute__((target("avx2"))) inline uint64_t HorizontalSum32(__m256i v) {
  __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(x));
}

}  // namespace

// A run of n 32-byte blocks b_0 .. b_{n-1} (N = 32n bytes) turns (s1, s2) into
//   s1' = s1 + sum of all bytes
//   s2' = s2 + N*s1 + 32 * sum_k (n-1-k) * sum(b_k) + sum_k sum_i (32-i) * b_k[i].
// `prefix` collects sum_{j<k} sum(b_j) once per block, which gives the middle term; the last
// term comes from multiplying each block by the weights 32..1. Runs are at most 5536 bytes, so
// no 32-bit lane overflows; the combination is done in 64 bits and reduced modulo 65521.
__attribute__((target("avx2"))) uint32_t AdlerUpdateAvx2(uint32_t adler, const uint8_t* data, std::size_t length) {
  constexpr std::size_t kBlock = 32;
  constexpr std::size_t kBlocksPerRun = kRun / kBlock;  // 173 blocks, 5536 bytes
  uint64_t s1 = adler & 0xFFFFu;
  uint64_t s2 = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();

  while (length >= kBlock) {
    std::size_t blocks = length / kBlock;
    if (blocks > kBlocksPerRun) blocks = kBlocksPerRun;
    length -= blocks * kBlock;
    const uint64_t runBytes = blocks * kBlock;

    __m256i sum = zero;       // byte sums (in the low half of each 64-bit lane)
    __m256i prefix = zero;    // sum over blocks of the byte sums before them
    __m256i weighted = zero;  // weighted byte sums, 8 lanes of 32 bits
    __m256i weighted2 = zero;
    std::size_t k = blocks;
    // Two blocks per round keeps two multiply chains in flight.
    while (k >= 2) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + kBlock));
      const __m256i sadA = _mm256_sad_epu8(a, zero);
      const __m256i sadB = _mm256_sad_epu8(b, zero);
      // prefix += sum (before a) + (sum + sadA) (before b)
      prefix = _mm256_add_epi32(prefix, _mm256_add_epi32(_mm256_slli_epi32(sum, 1), sadA));
      sum = _mm256_add_epi32(sum, _mm256_add_epi32(sadA, sadB));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(a, weights), ones));
      weighted2 = _mm256_add_epi32(weighted2, _mm256_madd_epi16(_mm256_maddubs_epi16(b, weights), ones));
      data += 2 * kBlock;
      k -= 2;
    }
    if (k == 1) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
      prefix = _mm256_add_epi32(prefix, sum);
      sum = _mm256_add_epi32(sum, _mm256_sad_epu8(a, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(a, weights), ones));
      data += kBlock;
    }
    const uint64_t byteSum = HorizontalSum32(sum);
    const uint64_t prefixSum = HorizontalSum32(prefix);
    const uint64_t weightSum = HorizontalSum32(weighted) + HorizontalSum32(weighted2);
    s2 = (s2 + runBytes * s1 + kBlock * prefixSum + weightSum) % kBase;
    s1 = (s1 + byteSum) % kBase;
  }
  return AdlerUpdateScalar(static_cast<uint32_t>((s2 << 16) | s1), data, length);
}

bool AdlerHasAvx2() { return __builtin_cpu_supports("avx2"); }

#else

uint32_t AdlerUpdateAvx2(uint32_t adler, const uint8_t* data, std::size_t length) {
  return AdlerUpdateScalar(adler, data, length);
}
bool AdlerHasAvx2() { return false; }

#endif

uint32_t AdlerUpdate(uint32_t adler, const uint8_t* data, std::size_t length) {
  using Update = uint32_t (*)(uint32_t, const uint8_t*, std::size_t);
  // Chosen once; immutable afterwards, so every thread sees the same form.
  static const Update chosen = AdlerHasAvx2() ? AdlerUpdateAvx2 : AdlerUpdateScalar;
  return chosen(adler, data, length);
}

}  // namespace quillet
