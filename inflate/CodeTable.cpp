#include "CodeTable.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Allocate.h"
#include "Words.h"

namespace kestrane {

void CodeSet::Free() noexcept {
  Release(Owned);
  Owned = nullptr;
  Table = nullptr;
  Width = 0;
}

namespace {

// Bit-reversed bytes, for the codes as the stream delivers them.
struct ReversedBytes {
  uint8_t Of[256];
  constexpr ReversedBytes() : Of() {
    for (unsigned i = 0; i < 256; ++i)
      for (unsigned b = 0; b < 8; ++b) Of[i] = static_cast<uint8_t>(Of[i] | ((i >> b) & 1u) << (7 - b));
  }
};
constexpr ReversedBytes Reversed;

// A code of `length` bits (at most 15) bit-reversed, as the stream delivers it. Each code is
// worked out on its own from its canonical value, so that the codes of a table are not one
// chain of dependent steps.
inline unsigned ReverseCode(unsigned code, unsigned length) {
  return (unsigned{Reversed.Of[code & 0xFFu]} << 8 | Reversed.Of[code >> 8]) >> (16 - length);
}

// Width of a sub-table that starts with a code of `length` bits under a root of `root` bits:
// as wide as the codes that follow under the same prefix need, up to the longest code. `left`
// counts the codes of each length not yet placed.
inline unsigned SubWidth(unsigned length, unsigned root, unsigned longest, const unsigned* left) {
  unsigned width = length - root;
  int free = 1 << width;
  while (width + root < longest) {
    free -= static_cast<int>(left[width + root]);
    if (free <= 0) break;
    ++width;
    free <<= 1;
  }
  return width;
}

// Entries of the root table and its sub-tables, from the counts alone: the codes longer than
// the root are walked in canonical order (plain, not bit-reversed: a code's first `root` bits
// are its top bits), and every new prefix starts a sub-table as FillCodeSet makes it.
unsigned CountEntries(const unsigned* count, unsigned root, unsigned longest) {
  unsigned left[MaxCodeLength + 1];
  for (unsigned len = 0; len <= MaxCodeLength; ++len) left[len] = count[len];
  unsigned used = 1u << root;
  unsigned prefix = ~0u;
  unsigned code = 0;  // first canonical code of the current length (count[0] is 0)
  for (unsigned len = 1; len <= longest; ++len) {
    code = (code + count[len - 1]) << 1;
    if (len <= root) continue;
    for (unsigned k = 0; k < count[len]; ++k) {
      const unsigned p = (code + k) >> (len - root);
      if (p != prefix) {
        prefix = p;
        used += 1u << SubWidth(len, root, longest, left);
      }
      --left[len];
    }
  }
  return used;
}

#if defined(__SSE2__)
// The bits set in a word, without the library call that __builtin_popcountll makes where the
// processor's instruction is not assumed.
inline unsigned BitsSet(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>(x * 0x0101010101010101u >> 56);
}
#endif

// The code lengths (0..15) of up to MaxSymbols symbols as four bit planes: bit k of Plane[b]'s
// words (64 symbols a word) is bit b of symbol k's length. The symbols of one length are then
// the bits of four words and-ed together, found in order without a pass over the lengths that
// counts through memory (where symbols of one length, which come in runs, would wait on each
// other's count).
constexpr unsigned PlaneWords = (MaxSymbols + 63) / 64;
struct LengthPlanes {
  uint64_t Plane[4][PlaneWords];
  unsigned Words = 0;
  unsigned Coded = 0;  // symbols with a code

  LengthPlanes(const uint8_t* lengths, unsigned n) {
    Words = (n + 63) / 64;
    for (unsigned w = 0; w < Words; ++w) {
      uint64_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;
#if defined(__SSE2__)
      // Sixteen lengths at a time: bit b of each byte shifted to its top, where one movemask
      // gathers them (the lengths are below 16, so no bit of a byte reaches the next one's top).
      for (unsigned base = 64 * w; base < 64 * w + 64 && base < n; base += 16) {
        __m128i v;
        if (base + 16 <= n) {
          v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lengths + base));
        } else {
          alignas(16) uint8_t last[16] = {};
          std::memcpy(last, lengths + base, n - base);
          v = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
        }
        const unsigned shift = base % 64;
        p0 |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7)))} << shift;
        p1 |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 6)))} << shift;
        p2 |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 5)))} << shift;
        p3 |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 4)))} << shift;
      }
      Coded += BitsSet(p0 | p1 | p2 | p3);
#else
      for (unsigned base = 64 * w; base < 64 * w + 64 && base < n; base += 8) {
        uint64_t word = 0;
        if (base + 8 <= n) {
          word = Load64(lengths + base);
        } else {
          for (unsigned k = 0; base + k < n; ++k) word |= uint64_t{lengths[base + k]} << (8 * k);
        }
        // Bit b of the eight lengths, gathered into eight bits by one multiplication each; the
        // lengths that are not 0, summed by another.
        const unsigned shift = base % 64;
        p0 |= ((word & 0x0101010101010101u) * 0x0102040810204080u >> 56) << shift;
        p1 |= (((word >> 1) & 0x0101010101010101u) * 0x0102040810204080u >> 56) << shift;
        p2 |= (((word >> 2) & 0x0101010101010101u) * 0x0102040810204080u >> 56) << shift;
        p3 |= (((word >> 3) & 0x0101010101010101u) * 0x0102040810204080u >> 56) << shift;
        const uint64_t nonzero = ((word + 0x7F7F7F7F7F7F7F7Fu) >> 7) & 0x0101010101010101u;
        Coded += static_cast<unsigned>(nonzero * 0x0101010101010101u >> 56);
      }
#endif
      Plane[0][w] = p0;
      Plane[1][w] = p1;
      Plane[2][w] = p2;
      Plane[3][w] = p3;
    }
  }
};

}  // namespace

PlanResult PlanCodeSet(const uint8_t* lengths, unsigned n, const unsigned* counts, unsigned width,
                     CodePlan& plan) noexcept {
  plan.Lengths = lengths;
  plan.Root = 0;
  plan.Longest = 0;
  plan.Incomplete = false;
  plan.Entries = 0;
  unsigned* const count = plan.Count;
  // Symbols with a code, by length, then by symbol, counted as they are found.
  const LengthPlanes planes(lengths, n);
  uint16_t* const sorted = plan.Sorted;
  unsigned found = 0;
  count[0] = 0;
  plan.Start[0] = plan.Start[1] = 0;
  for (unsigned len = 1; len <= MaxCodeLength; ++len) {
    const unsigned first = found;
    if (found < planes.Coded && (counts == nullptr || counts[len] != 0)) {
      // A plane as it stands where the length has the bit, else inverted.
      const uint64_t flip0 = (len & 1u) - uint64_t{1}, flip1 = ((len >> 1) & 1u) - uint64_t{1};
      const uint64_t flip2 = ((len >> 2) & 1u) - uint64_t{1}, flip3 = (len >> 3) - uint64_t{1};
      for (unsigned w = 0; w < planes.Words; ++w) {
        uint64_t m = (planes.Plane[0][w] ^ flip0) & (planes.Plane[1][w] ^ flip1) & (planes.Plane[2][w] ^ flip2) &
                     (planes.Plane[3][w] ^ flip3);
        for (; m != 0; m &= m - 1)
          sorted[found++] = static_cast<uint16_t>(64 * w + static_cast<unsigned>(__builtin_ctzll(m)));
      }
    }
    count[len] = found - first;
    plan.Start[len + 1] = found;
  }
  unsigned shortest = 1, longest = MaxCodeLength;
  while (longest > 0 && count[longest] == 0) --longest;
  if (longest == 0) return PlanResult::Complete;  // no codes at all
  while (count[shortest] == 0) ++shortest;

  // Kraft check: patterns left free after each length.
  int free = 1;
  for (unsigned len = 1; len <= longest; ++len) {
    free = free * 2 - static_cast<int>(count[len]);
    if (free < 0) return PlanResult::OverSubscribed;
  }
  const bool incomplete = free > 0;

  unsigned root = width;
  if (root < shortest) root = shortest;
  if (root > longest) root = longest;

  plan.Root = root;
  plan.Longest = longest;
  plan.Incomplete = incomplete;
  // Without codes longer than the root there are no sub-tables.
  plan.Entries = longest <= root ? 1u << root : CountEntries(count, root, longest);
  return incomplete && longest > 1 ? PlanResult::Incomplete : PlanResult::Complete;
}

// Without branches on the kind of entry, as for the step table: the patterns come in
// bit-reversed code order, so whether one is a pair follows no order a branch could learn.
void BuildPairsPlain(const CodeSet& lit, Entry* pairs) noexcept {
  const Entry* const table = lit.Table;
  const uint32_t mask = (uint32_t{1} << lit.Width) - 1;
  for (uint32_t i = 0; i < (1u << PairWidth); ++i) {
    const Entry e = table[i & mask];
    const unsigned first = EntryDrop(e);
    // The second code's bits are those after the first; those beyond PairWidth are 0 here,
    // which gives the right entry when that code fits in the bits that are real.
    const Entry f = table[(i >> first) & mask];
    const unsigned both = first + EntryDrop(f);
    const Entry pair = FlagLiteral | (e & 0xFF0000u) | ((f >> 8) & 0xFF00u) | PairFlag | both;
    uint32_t isPair = (e & f) >> 31 & static_cast<uint32_t>(both <= PairWidth);
    isPair = -isPair;
    asm("" : "+r"(isPair));  // a mask to compute with, not a condition to branch on
    pairs[i] = (pair & isPair) | (e & ~isPair);
  }
}

#if defined(__x86_64__)
// The same pass eight patterns at a time: the first code's entries read as they stand where
// the root is as wide as the patterns (gathered where it repeats in them), the second's gathered.
[[gnu::target("avx2")]] void BuildPairsAvx2(const CodeSet& lit, Entry* pairs) noexcept {
  const auto* const table = reinterpret_cast<const int*>(lit.Table);
  const __m256i mask = _mm256_set1_epi32(static_cast<int>((uint32_t{1} << lit.Width) - 1));
  const __m256i c63 = _mm256_set1_epi32(63), firstByte = _mm256_set1_epi32(0xFF0000);
  const __m256i secondByte = _mm256_set1_epi32(0xFF00), widest = _mm256_set1_epi32(PairWidth + 1);
  const __m256i flags = _mm256_set1_epi32(static_cast<int>(FlagLiteral | PairFlag));
  const bool full = lit.Width == PairWidth;
  __m256i i = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (uint32_t at = 0; at < (1u << PairWidth); at += 8, i = _mm256_add_epi32(i, _mm256_set1_epi32(8))) {
    // A root as wide as the patterns is read as it stands; a narrower one repeats in them.
    const __m256i e = full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + at))
                           : _mm256_i32gather_epi32(table, _mm256_and_si256(i, mask), 4);
    const __m256i first = _mm256_and_si256(e, c63);
    const __m256i f = _mm256_i32gather_epi32(table, _mm256_and_si256(_mm256_srlv_epi32(i, first), mask), 4);
    const __m256i both = _mm256_add_epi32(first, _mm256_and_si256(f, c63));
    const __m256i pair = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(e, firstByte),
                                                         _mm256_and_si256(_mm256_srli_epi32(f, 8), secondByte)),
                                         _mm256_or_si256(flags, both));
    const __m256i isPair = _mm256_and_si256(_mm256_srai_epi32(_mm256_and_si256(e, f), 31), _mm256_cmpgt_epi32(widest, both));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + at), _mm256_blendv_epi8(e, pair, isPair));
  }
}
#endif

void BuildPairs(const CodeSet& lit, Entry* pairs, bool avx2) noexcept {
#if defined(__x86_64__)
  if (avx2) return BuildPairsAvx2(lit, pairs);
#endif
  (void)avx2;
  BuildPairsPlain(lit, pairs);
}

void FillCodeSet(const CodePlan& plan, const Entry* symbols, Entry* table, CodeSet& set) noexcept {
  set.Table = table;
  set.Width = plan.Root;
  if (plan.Entries == 0) {
    set.Table = nullptr;
    return;
  }
  const unsigned root = plan.Root, longest = plan.Longest;
  const unsigned rootSize = 1u << root;
  const bool incomplete = plan.Incomplete;
  const uint16_t* const sorted = plan.Sorted;

  // (The loops take their bounds from the plan once: the table's entries, of the plan's type,
  // could be the plan's for all the compiler knows, which made it read them after every store.)
  // The root is filled length by length: the codes of one length go into the first 2^length
  // entries, which are then doubled up to the next length, so that a code's copies at every
  // index with its low bits come from whole-block copies. Patterns without a code start out
  // invalid in the first block and are copied along.
  unsigned shortest = 1;
  while (plan.Count[shortest] == 0) ++shortest;
  unsigned filled = shortest;
  if (incomplete)
    for (unsigned i = 0; i < (1u << filled); ++i) table[i] = NoCode(root);
  auto grow = [&](unsigned to) {
    for (; filled < to; ++filled)
      std::memcpy(table + (1u << filled), table, (std::size_t{1} << filled) * sizeof(Entry));
  };

  unsigned canonical = 0;  // the next code in canonical order, as RFC 1951 counts it
  const unsigned lastShort = longest < root ? longest : root;
  for (unsigned length = shortest; length <= lastShort; ++length, canonical <<= 1) {
    grow(length);
    for (unsigned i = plan.Start[length], end = plan.Start[length + 1]; i < end; ++i, ++canonical)
      table[ReverseCode(canonical, length)] = Coded(symbols[sorted[i]], length);
  }
  grow(root);
  if (longest <= root) return;

  // Codes longer than the root, through sub-tables after the root.
  unsigned left[MaxCodeLength + 1];
  for (unsigned len = 0; len <= MaxCodeLength; ++len) left[len] = plan.Count[len];
  unsigned used = rootSize;
  unsigned prefix = ~0u, sub = 0, subWidth = 0;
  for (unsigned length = root + 1; length <= longest; ++length, canonical <<= 1) {
    const unsigned bits = length - root;
    for (unsigned i = plan.Start[length], end = plan.Start[length + 1]; i < end; ++i, ++canonical) {
      const unsigned code = ReverseCode(canonical, length);
      if ((code & (rootSize - 1)) != prefix) {
        prefix = code & (rootSize - 1);
        subWidth = SubWidth(length, root, longest, left);
        sub = used;
        used += 1u << subWidth;
        if (incomplete)
          for (unsigned k = 0; k < (1u << subWidth); ++k) table[sub + k] = NoCode(subWidth);
        table[prefix] = LinkTo(sub, subWidth, root);
      }
      const Entry e = Coded(symbols[sorted[i]], bits);
      for (unsigned k = code >> root; k < (1u << subWidth); k += 1u << bits) table[sub + k] = e;
      --left[length];
    }
  }
#ifndef NDEBUG
  if (used != plan.Entries) __builtin_trap();  // the plan and the placement disagree
#endif
}

}  // namespace kestrane
