#include "CodeTable.h"

#include <cstring>

#include "Allocate.h"

namespace kestrane {

void CodeSet::Free() noexcept {
  Release(Table);
  Table = nullptr;
  Width = 0;
}

namespace {

// Advances a code held bit-reversed (as the stream delivers it) to the next code of the same
// length in canonical order.
inline unsigned NextReversed(unsigned code, unsigned length) {
  // The highest of the code's bits that is 0 becomes 1, and the bits below it 0.
  const unsigned zeros = ~code & ((1u << length) - 1);
  if (zeros == 0) return 0;
  const unsigned step = 1u << (31 - static_cast<unsigned>(__builtin_clz(zeros)));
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

struct Layout {
  const uint8_t* Lengths;
  const uint16_t* Sorted;  // symbols with a code, by length then by symbol
  unsigned Coded;          // number of them
  const unsigned* Count;   // codes of each length
  unsigned Root;
  unsigned Longest;
};

// Entries of the root table and its sub-tables, from the counts alone: the codes longer than
// the root are walked in canonical order (plain, not bit-reversed: a code's first `root` bits
// are its top bits), and every new prefix starts a sub-table as PlaceCodes makes it.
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

// Walks the codes in canonical order and writes the root table and its sub-tables. A complete
// set covers every pattern, so only an incomplete one needs its entries made invalid first.
unsigned PlaceCodes(const Layout& lay, Entry* table, const Entry* symbols, bool incomplete) {
  const unsigned rootSize = 1u << lay.Root;
  unsigned left[MaxCodeLength + 1];
  for (unsigned i = 0; i <= MaxCodeLength; ++i) left[i] = lay.Count[i];

  // The root is filled length by length: the codes of one length go into the first 2^length
  // entries, which are then doubled up to the next length, so that a code's copies at every
  // index with its low bits come from whole-block copies. Patterns without a code start out
  // invalid in the first block and are copied along.
  unsigned filled = lay.Lengths[lay.Sorted[0]];
  if (incomplete)
    for (unsigned i = 0; i < (1u << filled); ++i) table[i] = MakeEntry(OpInvalid, lay.Root, 0);
  // Lengths and distances whose code and extra bits fit in the root come once for each value
  // of the extra bits, which follow the code in the stream: as codes of the combined length,
  // written when the doubling reaches that length (over the copies of the plain entry).
  struct Whole {
    unsigned Code, Length, Extra, Value, Next;
  };
  Whole whole[MaxSymbols];
  unsigned wholeCount = 0;
  unsigned wholeAt[MaxCodeLength + 1];  // per combined length, the first of a chain, or ~0u
  for (unsigned& w : wholeAt) w = ~0u;
  auto placeWhole = [&](unsigned span) {
    for (unsigned w = wholeAt[span]; w != ~0u; w = whole[w].Next) {
      const Whole& c = whole[w];
      for (unsigned x = 0; x < (1u << c.Extra); ++x) table[c.Code | x << c.Length] = MakeEntry(OpFull, span, c.Value + x);
    }
  };
  auto grow = [&](unsigned to) {
    for (; filled < to; ++filled) {
      placeWhole(filled);
      std::memcpy(table + (1u << filled), table, (std::size_t{1} << filled) * sizeof(Entry));
    }
  };

  unsigned used = rootSize;
  unsigned code = 0;  // current code, bit-reversed
  unsigned prefix = ~0u, sub = 0, subWidth = 0;
  for (unsigned i = 0; i < lay.Coded; ++i) {
    const unsigned symbol = lay.Sorted[i];
    const unsigned length = lay.Lengths[symbol];
    const Entry symbolEntry = symbols[symbol];
    if (length <= lay.Root) {
      grow(length);
      const unsigned op = EntryOp(symbolEntry);
      if (op == 0) {
        table[code] = MakeEntry(OpFull, length, EntryValue(symbolEntry));
      } else {
        table[code] = symbolEntry | length;
        if (op <= MaxExtraBits && length + op <= lay.Root) {
          whole[wholeCount] = {code, length, op, EntryValue(symbolEntry), wholeAt[length + op]};
          wholeAt[length + op] = wholeCount++;
        }
      }
    } else {
      if ((code & (rootSize - 1)) != prefix) {
        prefix = code & (rootSize - 1);
        subWidth = SubWidth(length, lay.Root, lay.Longest, left);
        sub = used;
        used += 1u << subWidth;
        grow(lay.Root);
        if (incomplete)
          for (unsigned k = 0; k < (1u << subWidth); ++k) table[sub + k] = MakeEntry(OpInvalid, subWidth, 0);
        table[prefix] = MakeEntry(OpLinkBase + subWidth, lay.Root, sub);
      }
      const unsigned bits = length - lay.Root;
      const Entry e = symbolEntry | bits;
      for (unsigned k = code >> lay.Root; k < (1u << subWidth); k += 1u << bits) table[sub + k] = e;
    }
    --left[length];
    code = NextReversed(code, length);
  }
  grow(lay.Root);
  placeWhole(lay.Root);
  return used;
}

}  // namespace

unsigned BuildCodeSet(const uint8_t* lengths, unsigned n, const Entry* symbols, unsigned width,
                      CodeSet& set) noexcept {
  set.Free();
  // The symbols in four consecutive quarters, each with its own histogram, so that runs of
  // equal lengths do not wait on one counter. The last quarter takes the up to three symbols
  // that are left over.
  const unsigned quarter = n / 4;
  const uint8_t* const q1 = lengths + quarter;
  const uint8_t* const q2 = lengths + 2 * quarter;
  const uint8_t* const q3 = lengths + 3 * quarter;
  unsigned counts[4][MaxCodeLength + 1] = {};
  for (unsigned i = 0; i < quarter; ++i) {
    ++counts[0][lengths[i]];
    ++counts[1][q1[i]];
    ++counts[2][q2[i]];
    ++counts[3][q3[i]];
  }
  for (unsigned i = 4 * quarter; i < n; ++i) ++counts[3][lengths[i]];
  unsigned count[MaxCodeLength + 1];
  for (unsigned len = 0; len <= MaxCodeLength; ++len) count[len] = counts[0][len] + counts[1][len] + counts[2][len] + counts[3][len];
  unsigned shortest = 1, longest = MaxCodeLength;
  while (longest > 0 && count[longest] == 0) --longest;
  if (longest == 0) return 0;  // no codes at all
  while (count[shortest] == 0) ++shortest;

  // Kraft check: patterns left free after each length.
  int free = 1;
  for (unsigned len = 1; len <= longest; ++len) {
    free = free * 2 - static_cast<int>(count[len]);
    if (free < 0) return 2;
  }
  const bool incomplete = free > 0;

  unsigned root = width;
  if (root < shortest) root = shortest;
  if (root > longest) root = longest;

  // Symbols with a code, by length, then by symbol.
  unsigned offset[MaxCodeLength + 1];
  offset[0] = 0;
  offset[1] = 0;
  for (unsigned len = 1; len < MaxCodeLength; ++len) offset[len + 1] = offset[len] + count[len];
  uint16_t sorted[MaxSymbols];
  for (unsigned i = 0; i < n; ++i) {
    const unsigned len = lengths[i];
    if (len != 0) sorted[offset[len]++] = static_cast<uint16_t>(i);
  }

  count[0] = 0;  // the counts from here on are those of codes
  const Layout lay{lengths, sorted, n - counts[0][0] - counts[1][0] - counts[2][0] - counts[3][0], count, root, longest};
  // Without codes longer than the root there are no sub-tables. Every entry is written below.
  const unsigned entries = longest <= root ? 1u << root : CountEntries(count, root, longest);
  auto* table = static_cast<Entry*>(AllocateUninitialised(entries * sizeof(Entry)));
  if (table == nullptr) return 3;
  [[maybe_unused]] const unsigned used = PlaceCodes(lay, table, symbols, incomplete);
#ifndef NDEBUG
  if (used != entries) __builtin_trap();  // the count and the placement disagree
#endif
  set.Table = table;
  set.Width = root;
  return incomplete && longest > 1 ? 1 : 0;
}

}  // namespace kestrane
