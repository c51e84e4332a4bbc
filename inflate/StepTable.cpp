// Building the step table of a dynamic block (see StepTable.h).
#include "StepTable.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrane {
// One pass over the patterns, without branches on the kind of entry: the pattern order is the
// bit-reversed code order, so the kinds come in no order a branch could learn.
void BuildStepsPlain(const CodeSet& lit, const CodeSet& dist, Step* steps) noexcept {
  const Entry* const litTable = lit.Table;
  const uint32_t litMask = (uint32_t{1} << lit.Width) - 1;
  const Entry* const distTable = dist.Table != nullptr ? dist.Table : NoCodes;
  const uint32_t distMask = dist.Table != nullptr ? (uint32_t{1} << dist.Width) - 1 : 0;
  for (uint32_t i = 0; i < (1u << StepWidth); ++i) {
    const Entry e = litTable[i & litMask];
    const unsigned lengthBits = EntryDrop(e);
    const Entry d = distTable[(i >> lengthBits) & distMask];
    const unsigned before = lengthBits + EntryCode(d), all = lengthBits + EntryDrop(d);

    const Step literal = lengthBits | lengthBits << 8 | (e & 0xFF0000u) | (Step{1} | Step{1} << 31) << 32;
    const Step match = all | before << 8 | (Step{EntryBase(e, i)} | Step{EntryValue(d)} << 9) << 32;
    const Step other = StepNot | Step{e} << 32;
    // A length whose own bits and the distance code fit (the distance code is at least one bit,
    // so the length's bits then fit too), with a distance entry of the root.
    uint64_t isMatch = -static_cast<uint64_t>(((e | d) & (FlagLiteral | FlagExceptional)) == 0 && before <= StepWidth);
    uint64_t isLiteral = -static_cast<uint64_t>(e >> 31);
    asm("" : "+r"(isMatch), "+r"(isLiteral));  // masks to compute with, not conditions to branch on
    steps[i] = (literal & isLiteral) | (match & isMatch) | (other & ~(isLiteral | isMatch));
  }
}

#if defined(__x86_64__)
// The same pass eight patterns at a time: the literal/length entries loaded eight in a row (a
// gather only for a root of less than 3 bits; gathers are slow enough on some processors that
// two a round made the build a tenth of a short block's decoding), the distance entries
// gathered, the low and high halves of the steps worked out apart in 32-bit lanes and
// interleaved at the end. Shift counts above 31 give
// 0 here where the plain pass shifts a 64-bit value; both come to the same for the patterns'
// 11 bits, and lanes of another kind than the one chosen are not used.
[[gnu::target("avx2")]] void BuildStepsAvx2(const CodeSet& lit, const CodeSet& dist, Step* steps) noexcept {
  const auto* const litTable = reinterpret_cast<const int*>(lit.Table);
  const uint32_t litLow = (uint32_t{1} << lit.Width) - 1;
  const __m256i litMask = _mm256_set1_epi32(static_cast<int>(litLow));
  const bool wide = lit.Width >= 3;
  const auto* const distTable = reinterpret_cast<const int*>(dist.Table != nullptr ? dist.Table : NoCodes);
  const __m256i distMask = _mm256_set1_epi32(dist.Table != nullptr ? static_cast<int>((uint32_t{1} << dist.Width) - 1) : 0);
  const __m256i c63 = _mm256_set1_epi32(63), c15 = _mm256_set1_epi32(15), c7fff = _mm256_set1_epi32(0x7FFF);
  const __m256i byteMask = _mm256_set1_epi32(0xFF0000), ones = _mm256_set1_epi32(-1);
  const __m256i kinds = _mm256_set1_epi32(static_cast<int>(FlagLiteral | FlagExceptional));
  const __m256i widest = _mm256_set1_epi32(StepWidth + 1);
  const __m256i literalHigh = _mm256_set1_epi32(static_cast<int>(1u | 1u << 31)), notStep = _mm256_set1_epi32(StepNot);
  __m256i i = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (uint32_t at = 0; at < (1u << StepWidth); at += 8, i = _mm256_add_epi32(i, _mm256_set1_epi32(8))) {
    const __m256i e = wide ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(litTable + (at & litLow)))
                           : _mm256_i32gather_epi32(litTable, _mm256_and_si256(i, litMask), 4);
    const __m256i lengthBits = _mm256_and_si256(e, c63);
    const __m256i d = _mm256_i32gather_epi32(distTable, _mm256_and_si256(_mm256_srlv_epi32(i, lengthBits), distMask), 4);
    const __m256i before = _mm256_add_epi32(lengthBits, _mm256_and_si256(_mm256_srli_epi32(d, 8), c15));
    const __m256i all = _mm256_add_epi32(lengthBits, _mm256_and_si256(d, c63));

    const __m256i literalLow = _mm256_or_si256(_mm256_or_si256(lengthBits, _mm256_slli_epi32(lengthBits, 8)), _mm256_and_si256(e, byteMask));
    const __m256i matchLow = _mm256_or_si256(all, _mm256_slli_epi32(before, 8));
    // EntryBase(e, i): the base plus the bits Code..Drop-1 of the pattern.
    const __m256i extra = _mm256_srlv_epi32(_mm256_andnot_si256(_mm256_sllv_epi32(ones, lengthBits), i),
                                            _mm256_and_si256(_mm256_srli_epi32(e, 8), c63));
    const __m256i length = _mm256_add_epi32(_mm256_srli_epi32(e, 16), extra);
    const __m256i matchHigh = _mm256_or_si256(length, _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(d, 16), c7fff), 9));

    const __m256i isLiteral = _mm256_srai_epi32(e, 31);
    const __m256i isMatch = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(e, d), kinds), _mm256_setzero_si256()),
                                             _mm256_cmpgt_epi32(widest, before));
    const __m256i isOther = _mm256_andnot_si256(_mm256_or_si256(isLiteral, isMatch), ones);
    const __m256i low = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(literalLow, isLiteral), _mm256_and_si256(matchLow, isMatch)),
                                        _mm256_and_si256(notStep, isOther));
    const __m256i high = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(literalHigh, isLiteral), _mm256_and_si256(matchHigh, isMatch)),
                                         _mm256_and_si256(e, isOther));
    const __m256i first = _mm256_unpacklo_epi32(low, high), second = _mm256_unpackhi_epi32(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps + at), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps + at + 4), _mm256_permute2x128_si256(first, second, 0x31));
  }
}
#endif

void BuildSteps(const CodeSet& lit, const CodeSet& dist, Step* steps, bool avx2) noexcept {
#if defined(__x86_64__)
  if (avx2) return BuildStepsAvx2(lit, dist, steps);
#endif
  (void)avx2;
  BuildStepsPlain(lit, dist, steps);
}

unsigned PredictedMatchShare(const uint8_t* lengths, unsigned literals) noexcept {
  uint32_t literalWeight = 0, matchWeight = 0;
  for (unsigned i = 0; i < 256; ++i) literalWeight += (uint32_t{1} << 15) >> lengths[i] & -uint32_t{lengths[i] != 0};
  for (unsigned i = 257; i < literals; ++i) matchWeight += (uint32_t{1} << 15) >> lengths[i] & -uint32_t{lengths[i] != 0};
  const uint32_t total = literalWeight + matchWeight;
  return total == 0 ? 0 : static_cast<unsigned>(uint64_t{matchWeight} * 100 / total);
}

}  // namespace kestrane
