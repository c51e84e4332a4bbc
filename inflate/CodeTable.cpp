#include "CodeTable.h"

#include <cstring>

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

// Advances a code held bit-reversed (as the stream delivers it) to the next code of the same
// length in canonical order. After the code of all ones, the last one possible, no code
// follows (the set would be over-subscribed), and the value returned is of no use.
inline unsigned NextReversed(unsigned code, unsigned length) {
  // The highest of the code's bits that is 0 becomes 1, and the bits below it 0.
  const unsigned zeros = ~code & ((1u << length) - 1);
  const unsigned step = 1u << (31 - static_cast<unsigned>(__builtin_clz(zeros | 1)));
  return (code & (step - 1)) | step;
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

// Calls visit(symbol) for every symbol with a nonzero length, in increasing order. Code
// lengths are at most 15, so adding 0x7F to a byte sets its top bit exactly when it is not 0:
// eight lengths are looked at in one step, and runs of symbols without a code cost little.
template <typename Visit>
inline void ForCoded(const uint8_t* lengths, unsigned n, Visit visit) {
  unsigned base = 0;
  for (; base + 8 <= n; base += 8) {
    uint64_t coded = (Load64(lengths + base) + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u;
    while (coded != 0) {
      visit(base + (static_cast<unsigned>(__builtin_ctzll(coded)) >> 3));
      coded &= coded - 1;
    }
  }
  for (; base < n; ++base)
    if (lengths[base] != 0) visit(base);
}

}  // namespace

PlanResult PlanCodeSet(const uint8_t* lengths, unsigned n, const unsigned* counts, unsigned width,
                     CodePlan& plan) noexcept {
  plan.Lengths = lengths;
  plan.Root = 0;
  plan.Longest = 0;
  plan.Incomplete = false;
  plan.Entries = 0;
  unsigned* const count = plan.Count;
  if (counts != nullptr) {
    for (unsigned len = 0; len <= MaxCodeLength; ++len) count[len] = counts[len];
  } else {
    for (unsigned len = 0; len <= MaxCodeLength; ++len) count[len] = 0;
    ForCoded(lengths, n, [&](unsigned symbol) { ++count[lengths[symbol]]; });
  }
  count[0] = 0;  // from here on, the counts of codes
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

  // Symbols with a code, by length, then by symbol.
  unsigned offset[MaxCodeLength + 1];
  plan.Start[0] = plan.Start[1] = 0;
  for (unsigned len = 1; len <= MaxCodeLength; ++len) plan.Start[len + 1] = plan.Start[len] + count[len];
  for (unsigned len = 0; len <= MaxCodeLength; ++len) offset[len] = plan.Start[len];
  uint16_t* const sorted = plan.Sorted;
  // Eight lengths at a time, without branches on them: a symbol without a code is written to
  // the slot past the sorted ones, which is never read. Words of eight lengths 0 are skipped.
  offset[0] = plan.Start[MaxCodeLength + 1];
  unsigned base = 0;
  for (; base + 8 <= n; base += 8) {
    const uint64_t word = Load64(lengths + base);
    if (word == 0) continue;
    for (unsigned k = 0; k < 8; ++k) {
      const auto len = static_cast<unsigned>(word >> (8 * k)) & 0xFFu;
      sorted[offset[len]] = static_cast<uint16_t>(base + k);
      offset[len] += static_cast<unsigned>(len != 0);
    }
  }
  for (; base < n; ++base)
    if (lengths[base] != 0) sorted[offset[lengths[base]]++] = static_cast<uint16_t>(base);

  plan.Root = root;
  plan.Longest = longest;
  plan.Incomplete = incomplete;
  // Without codes longer than the root there are no sub-tables.
  plan.Entries = longest <= root ? 1u << root : CountEntries(count, root, longest);
  return incomplete && longest > 1 ? PlanResult::Incomplete : PlanResult::Complete;
}

// Without branches on the kind of entry, as for the step table: the patterns come in
// bit-reversed code order.
void BuildPairs(const CodeSet& lit, Entry* pairs) noexcept {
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
    const bool isPair = (e & f & FlagLiteral) != 0 && both <= PairWidth;
    pairs[i] = isPair ? pair : e;
  }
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

  unsigned code = 0;  // current code, bit-reversed
  const unsigned lastShort = longest < root ? longest : root;
  for (unsigned length = shortest; length <= lastShort; ++length) {
    grow(length);
    for (unsigned i = plan.Start[length]; i < plan.Start[length + 1]; ++i) {
      table[code] = Coded(symbols[sorted[i]], length);
      code = NextReversed(code, length);
    }
  }
  grow(root);
  if (longest <= root) return;

  // Codes longer than the root, through sub-tables after the root.
  unsigned left[MaxCodeLength + 1];
  for (unsigned len = 0; len <= MaxCodeLength; ++len) left[len] = plan.Count[len];
  unsigned used = rootSize;
  unsigned prefix = ~0u, sub = 0, subWidth = 0;
  for (unsigned length = root + 1; length <= longest; ++length) {
    const unsigned bits = length - root;
    for (unsigned i = plan.Start[length]; i < plan.Start[length + 1]; ++i) {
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
      code = NextReversed(code, length);
    }
  }
#ifndef NDEBUG
  if (used != plan.Entries) __builtin_trap();  // the plan and the placement disagree
#endif
}

}  // namespace kestrane
