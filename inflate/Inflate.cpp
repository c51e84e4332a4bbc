// The DEFLATE decoder (RFC 1951): block loop, stored, fixed and dynamic blocks, code decoding.
#include <cstring>

#include "CodeTable.h"
#include "Stream.h"

namespace kestrane {
namespace {

// Returns the result of a step when it is not 0, as an early exit that keeps the paths short.
#define KESTRANE_CHECK(step)                  \
  do {                                        \
    const unsigned checkResult_ = (step);     \
    if (checkResult_ != 0) return checkResult_; \
  } while (0)

// Symbols 257..287 of the literal/length code; 286 and 287 stand for nothing.
constexpr uint16_t LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                     35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint8_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, OpInvalid, OpInvalid};
constexpr uint16_t DistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                       193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Requested root widths of the code sets.
constexpr unsigned CodeLengthWidth = 7;
constexpr unsigned FixedLiteralWidth = 7;
constexpr unsigned FixedDistanceWidth = 5;
constexpr unsigned DynamicLiteralWidth = 9;
constexpr unsigned DynamicDistanceWidth = 6;

struct FixedLengths {
  uint8_t Literal[288];
  uint8_t Distance[30];
  constexpr FixedLengths() : Literal(), Distance() {
    for (unsigned i = 0; i < 288; ++i) Literal[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    for (unsigned i = 0; i < 30; ++i) Distance[i] = 5;
  }
};
constexpr FixedLengths Fixed;

// The fast loop runs while this much room is left in the window: three lookups of up to two
// literals and a longest match (the 32 bytes CopyShort touches after a short match lie within
// that).
constexpr std::ptrdiff_t FastOutputMargin = 3 * 2 + 258;

inline uint32_t Mask(unsigned n) { return (uint32_t{1} << n) - 1; }

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian hosts: the first byte in the low bits
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Reads an n-bit field (n <= 16). Result 5 when the field reaches past the end of the input.
inline unsigned GetBits(Stream& s, unsigned n, unsigned& value) {
  while (s.BitCount < n) s.FetchByte();
  if (n > s.RealBits()) return INFL_INPUT_ENDED;
  value = static_cast<unsigned>(s.BitBuf) & Mask(n);
  s.BitBuf >>= n;
  s.BitCount -= n;
  return 0;
}

// Decodes one symbol, fetching bytes only while the code is not yet complete.
unsigned DecodeSymbol(Stream& s, const CodeSet& set, Entry& symbol) {
  if (set.Table == nullptr) return INFL_INVALID_DATA;
  const unsigned root = set.Width;
  for (;;) {
    Entry e = set.Table[static_cast<unsigned>(s.BitBuf) & Mask(root)];
    unsigned bits = EntryBits(e);
    if (EntryOp(e) > OpLiteral && EntryOp(e) != OpInvalid) {
      if (s.BitCount < root) {
        s.FetchByte();
        continue;
      }
      e = set.Table[EntryValue(e) + (static_cast<unsigned>(s.BitBuf >> root) & Mask(EntryOp(e) - OpLinkBase))];
      bits = root + EntryBits(e);
    }
    if (s.BitCount < bits) {
      s.FetchByte();
      continue;
    }
    if (bits > s.RealBits()) return INFL_INPUT_ENDED;
    if (EntryOp(e) == OpInvalid) return INFL_INVALID_DATA;
    s.BitBuf >>= bits;
    s.BitCount -= bits;
    symbol = e;
    return 0;
  }
}

inline unsigned FlushFull(Stream& s) {
  const unsigned result = s.Flush(s.WinSize);
  s.Out = s.Window;
  s.Wrapped = true;
  return result;
}

inline unsigned PutByte(Stream& s, uint8_t byte) {
  *s.Out++ = byte;
  return s.Out == s.WinEnd ? FlushFull(s) : 0;
}

// Where a match starts in the circular window.
inline const uint8_t* MatchSource(const Stream& s, uint8_t* out, std::size_t distance) {
  return distance <= static_cast<std::size_t>(out - s.Window) ? out - distance : out - distance + s.WinSize;
}

// Copies a match byte by byte in increasing order, split at the window end for source and
// destination, flushing whenever the window fills.
unsigned CopyMatch(Stream& s, unsigned length, std::size_t distance) {
  if (distance > s.History()) return INFL_INVALID_DATA;
  const uint8_t* src = MatchSource(s, s.Out, distance);
  while (length > 0) {
    auto run = static_cast<unsigned>(s.WinEnd - s.Out);
    const auto srcRun = static_cast<unsigned>(s.WinEnd - src);
    if (run > srcRun) run = srcRun;
    if (run > length) run = length;
    uint8_t* out = s.Out;
    for (unsigned k = 0; k < run; ++k) out[k] = src[k];
    s.Out += run;
    src += run;
    length -= run;
    if (src == s.WinEnd) src = s.Window;
    if (s.Out == s.WinEnd) KESTRANE_CHECK(FlushFull(s));
  }
  return 0;
}

// Copies a match that lies wholly inside the window, source before the window end, with
// destination and source at least 8 bytes apart: whole words, the last one ending exactly at
// the match end, so nothing past the match is written.
inline void CopyWords(uint8_t* dst, const uint8_t* src, unsigned length) {
  if (length >= 8) {
    unsigned i = 0;
    do {
      Store64(dst + i, Load64(src + i));
      i += 8;
    } while (i + 8 < length);
    Store64(dst + length - 8, Load64(src + length - 8));
  } else {
    // Short matches copy byte by byte: their source is often still in the store buffer as
    // single bytes, and a wider load from it would stall.
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    for (unsigned k = 3; k < length; ++k) dst[k] = src[k];
  }
}

// Copies a match of at most 16 bytes, source and destination at least 8 bytes apart, with 32
// bytes of room after the destination: two whole words, which may write past the match end; the
// 16 bytes after the match are saved first and put back, so that the history there survives.
inline void CopyShort(uint8_t* dst, const uint8_t* src, unsigned length) {
  const uint64_t keep0 = Load64(dst + length), keep1 = Load64(dst + length + 8);
  Store64(dst, Load64(src));
  Store64(dst + 8, Load64(src + 8));
  Store64(dst + length, keep0);
  Store64(dst + length + 8, keep1);
}

// Copies a match whose source lies 2 to 7 bytes before the destination, in the window before
// it: the repeating pattern of `distance` bytes in one word, stored in steps of the largest
// multiple of the distance that fits in a word. The last store may pass the match end by up to
// 7 bytes, which are saved first and put back (8 bytes of room follow the match).
inline void CopyPattern(uint8_t* dst, const uint8_t* src, unsigned length, unsigned distance) {
  uint8_t bytes[8];
  for (unsigned i = 0; i < 8; ++i) bytes[i] = src[i % distance];
  uint64_t pattern;
  std::memcpy(&pattern, bytes, 8);
  const unsigned step = 8 - 8 % distance;
  const uint64_t keep = Load64(dst + length);
  for (unsigned k = 0; k < length; k += step) Store64(dst + k, pattern);
  Store64(dst + length, keep);
}

constexpr unsigned MoreCodes = ~0u;

/* The pair table of a literal/length code set, for the fast loop of long blocks. It is indexed
 * by the next PairWidth bits and gives, in the layout of Entry, with Bits the whole number of
 * bits to drop:
 *   OpLiteral   one literal (Value the byte), when a second one does not fit in the bits
 *   OpTwo       two literals (Value the first byte in the low 8 bits, the second above)
 *   0..13, 15   a length base or the end of block, as in the set's own tables
 *   OpSlow      a code longer than PairWidth bits or no code at all: decode it through the
 *               set's own tables (Bits 0)
 * It lives only in the fast loop, which always holds at least 56 valid bits, so it may look
 * at more bits than the code set's longest code.
 */
constexpr unsigned PairWidth = 11;
constexpr unsigned PairSize = 1u << PairWidth;
constexpr unsigned OpTwo = 100;
constexpr unsigned OpSlow = 101;
constexpr unsigned OpFull = 102;  // a length or distance with its extra bits, Value the sum
// The distance code's table of the same kind follows, indexed by DistancePairWidth bits.
constexpr unsigned DistancePairWidth = 10;
constexpr unsigned DistancePairSize = 1u << DistancePairWidth;
// Output of a block, in bytes, from which the next block builds its pair table at once.
constexpr std::size_t LongBlockBytes = 8192;

// The entry of the code at the low bits of `bits`, with Bits the whole code length, or an
// OpSlow entry when the code is longer than `limit` bits or invalid.
inline Entry Resolve(const CodeSet& set, unsigned bits, unsigned limit) {
  const unsigned root = set.Width;
  Entry e = set.Table[bits & Mask(root)];
  unsigned op = EntryOp(e);
  if (op == OpInvalid) return MakeEntry(OpSlow, 0, 0);
  if (op > OpLiteral) {
    if (root >= limit) return MakeEntry(OpSlow, 0, 0);
    e = set.Table[EntryValue(e) + ((bits >> root) & Mask(op - OpLinkBase))];
    op = EntryOp(e);
    if (op == OpInvalid) return MakeEntry(OpSlow, 0, 0);
    e = MakeEntry(op, root + EntryBits(e), EntryValue(e));
  }
  return EntryBits(e) > limit ? MakeEntry(OpSlow, 0, 0) : e;
}

// The single-code entries of a table of `width` bits: each index resolved through the set's
// tables, lengths and distances with their extra bits where they fit. A root entry that is no
// link stands for every index with the same low root bits, so only links are resolved one by
// one; the root's entries are copied up to the width in doubling steps.
void BuildSingles(const CodeSet& set, Entry* table, unsigned width) {
  const unsigned size = 1u << width;
  if (set.Table == nullptr) {
    for (unsigned i = 0; i < size; ++i) table[i] = MakeEntry(OpSlow, 0, 0);
    return;
  }
  const unsigned root = set.Width < width ? set.Width : width;
  const unsigned rootSize = 1u << root;
  for (unsigned i = 0; i < rootSize; ++i) {
    const Entry e = set.Table[i];
    const unsigned op = EntryOp(e);
    table[i] = op == OpInvalid || op > OpLiteral || EntryBits(e) > width ? MakeEntry(OpSlow, 0, 0) : e;
  }
  for (unsigned filled = rootSize; filled < size; filled *= 2) std::memcpy(table + filled, table, filled * sizeof(Entry));
  for (unsigned i = 0; i < size; ++i) {
    Entry e = table[i];
    unsigned op = EntryOp(e);
    if (op == OpSlow) {
      e = Resolve(set, i, width);
      op = EntryOp(e);
    }
    if (op <= 13 && EntryBits(e) + op <= width) e = MakeEntry(OpFull, EntryBits(e) + op, EntryValue(e) + ((i >> EntryBits(e)) & Mask(op)));
    table[i] = e;
  }
}

void BuildPairs(const CodeSet& lit, const CodeSet& dist, Entry* pairs) {
  BuildSingles(dist, pairs + PairSize, DistancePairWidth);
  BuildSingles(lit, pairs, PairWidth);
  // Two literals where the second code fits in the bits the first leaves. The second is looked
  // up among the single entries below the current index, so the walk goes downwards.
  for (unsigned i = PairSize; i-- > 0;) {
    const Entry e = pairs[i];
    if (EntryOp(e) != OpLiteral) continue;
    const unsigned first = EntryBits(e);
    const Entry second = pairs[i >> first];
    if (EntryOp(second) == OpLiteral && EntryBits(second) <= PairWidth - first)
      pairs[i] = MakeEntry(OpTwo, first + EntryBits(second), EntryValue(e) | EntryValue(second) << 8);
  }
}

// The fast path of code decoding, for as long as the input buffer holds FastInputMargin bytes
// and the window FastOutputMargin bytes of room: bits come from whole-word refills and no
// callback is made. Returns MoreCodes when a margin runs out, else the block's result.
template <bool UsePairs>
unsigned FastCodes(Stream& s, const CodeSet& lit, const CodeSet& dist, const Entry* pairs) {
  uint64_t bitBuf = s.BitBuf;
  unsigned bitCount = s.BitCount;
  const uint8_t* in = s.In;
  uint8_t* out = s.Out;
  const uint8_t* const inLimit = s.InEnd - FastInputMargin;
  uint8_t* const outLimit = s.WinEnd - FastOutputMargin;
  uint8_t* const window = s.Window;
  const Entry* const litTable = lit.Table;
  const unsigned litRoot = lit.Width;
  const uint32_t litMask = Mask(litRoot);
  const Entry* const distTable = dist.Table;
  const unsigned distRoot = dist.Width;
  const uint32_t distMask = Mask(distRoot);
  // Copies of what the loop reads, kept in registers: the byte stores through `out` could
  // otherwise alias them.
  const bool wrapped = s.Wrapped;
  const std::size_t winSize = s.WinSize;
  const uint8_t* const winEnd = s.WinEnd;
  unsigned result = MoreCodes;

  // Refill: afterwards at least 56 valid bits, enough for a literal/length code (15), its extra
  // bits (5), a distance code (15) and its extra bits (13), or for three literal codes. The low
  // bits do not change, so an entry looked up before a refill stays good. Each round does at
  // most two refills of at most 7 bytes after its margin check.
#define KESTRANE_REFILL()                \
  do {                                   \
    bitBuf |= Load64(in) << bitCount;    \
    in += (63 - bitCount) >> 3;          \
    bitCount |= 56;                      \
  } while (0)

  // The entry of the next literal/length code; with pairs from the pair table.
#define KESTRANE_NEXT() \
  (UsePairs ? pairs[static_cast<uint32_t>(bitBuf) & (PairSize - 1)] : litTable[static_cast<uint32_t>(bitBuf) & litMask])

  KESTRANE_REFILL();
  // The entry of the next literal/length code is looked up ahead, so that the table load of
  // the next round overlaps the work of this one.
  Entry e = KESTRANE_NEXT();
  while (in <= inLimit && out <= outLimit) {
    unsigned op, length;
    std::size_t distance;
    if constexpr (UsePairs) {
      // Up to three lookups of one or two literals each (at most 15 bits each), then a refill.
      unsigned round = 0;
      for (;;) {
        const unsigned kind = EntryOp(e);
        if (kind == OpTwo) {
          const auto two = static_cast<uint16_t>(EntryValue(e));
          std::memcpy(out, &two, 2);
          out += 2;
        } else if (kind == OpLiteral) {
          *out++ = static_cast<uint8_t>(EntryValue(e));
        } else {
          break;
        }
        bitBuf >>= EntryBits(e);
        bitCount -= EntryBits(e);
        e = KESTRANE_NEXT();
        if (++round == 3) break;
      }
      if (round != 0) {
        KESTRANE_REFILL();
        if (round == 3) {
          e = KESTRANE_NEXT();
          continue;
        }
      }
      op = EntryOp(e);
      if (op == OpSlow) {
        e = litTable[static_cast<uint32_t>(bitBuf) & litMask];
      } else {
        // A length with its extra bits, a length code, or the end of block.
        bitBuf >>= EntryBits(e);
        bitCount -= EntryBits(e);
        if (op == OpFull) {
          length = EntryValue(e);
          goto haveLength;
        }
        if (op == OpEndOfBlock) {
          result = 0;
          break;
        }
        length = EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(op));
        bitBuf >>= op;
        bitCount -= op;
        goto haveLength;
      }
    } else if (EntryOp(e) == OpLiteral) {
      // Literals come in runs: take up to three from one refill.
      bitBuf >>= EntryBits(e);
      bitCount -= EntryBits(e);
      *out++ = static_cast<uint8_t>(EntryValue(e));
      e = litTable[static_cast<uint32_t>(bitBuf) & litMask];
      if (EntryOp(e) == OpLiteral) {
        bitBuf >>= EntryBits(e);
        bitCount -= EntryBits(e);
        *out++ = static_cast<uint8_t>(EntryValue(e));
        e = litTable[static_cast<uint32_t>(bitBuf) & litMask];
        if (EntryOp(e) == OpLiteral) {
          bitBuf >>= EntryBits(e);
          bitCount -= EntryBits(e);
          *out++ = static_cast<uint8_t>(EntryValue(e));
          KESTRANE_REFILL();
          e = KESTRANE_NEXT();
          continue;
        }
      }
      KESTRANE_REFILL();  // room for a whole length/distance pair
    }
    if (EntryOp(e) > OpLiteral) {
      if (EntryOp(e) == OpInvalid) {
        result = INFL_INVALID_DATA;
        break;
      }
      bitBuf >>= litRoot;
      bitCount -= litRoot;
      e = litTable[EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(EntryOp(e) - OpLinkBase))];
      if (EntryOp(e) == OpInvalid) {
        result = INFL_INVALID_DATA;
        break;
      }
    }
    bitBuf >>= EntryBits(e);
    bitCount -= EntryBits(e);
    if (EntryOp(e) == OpLiteral) {
      *out++ = static_cast<uint8_t>(EntryValue(e));
      KESTRANE_REFILL();
      e = KESTRANE_NEXT();
      continue;
    }
    if (EntryOp(e) == OpEndOfBlock) {
      result = 0;
      break;
    }
    op = EntryOp(e);
    length = EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(op));
    bitBuf >>= op;
    bitCount -= op;
  haveLength: __attribute__((unused));  // unused without the pair table

    if constexpr (UsePairs) {
      e = pairs[PairSize + (static_cast<uint32_t>(bitBuf) & (DistancePairSize - 1))];
      op = EntryOp(e);
      if (op != OpSlow) {
        bitBuf >>= EntryBits(e);
        bitCount -= EntryBits(e);
        if (op == OpFull) {
          distance = EntryValue(e);
        } else {
          distance = EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(op));
          bitBuf >>= op;
          bitCount -= op;
        }
        goto haveDistance;
      }
    }
    if (distTable == nullptr) {
      result = INFL_INVALID_DATA;
      break;
    }
    e = distTable[static_cast<uint32_t>(bitBuf) & distMask];
    if (EntryOp(e) > OpLiteral) {
      if (EntryOp(e) == OpInvalid) {
        result = INFL_INVALID_DATA;
        break;
      }
      bitBuf >>= distRoot;
      bitCount -= distRoot;
      e = distTable[EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(EntryOp(e) - OpLinkBase))];
      if (EntryOp(e) == OpInvalid) {
        result = INFL_INVALID_DATA;
        break;
      }
    }
    bitBuf >>= EntryBits(e);
    bitCount -= EntryBits(e);
    op = EntryOp(e);
    distance = EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(op));
    bitBuf >>= op;
    bitCount -= op;
  haveDistance: __attribute__((unused));

    const auto produced = static_cast<std::size_t>(out - window);
    if (distance > (wrapped ? winSize : produced)) {
      result = INFL_INVALID_DATA;
      break;
    }
    // The source, in this round of the window or (after the destination) in the previous one;
    // chosen without a branch, as either is as likely.
    const uint8_t* src = out - distance + (distance > produced ? winSize : 0);
    const std::size_t gap = src < out ? static_cast<std::size_t>(out - src) : static_cast<std::size_t>(src - out);
    if (length <= 16 && gap >= 8 && src + 16 <= winEnd) {
      CopyShort(out, src, length);
    } else if (gap >= 8 && src + length <= winEnd) {
      CopyWords(out, src, length);
    } else if (distance == 1) {
      std::memset(out, *src, length);
    } else if (distance < 8 && src < out) {
      CopyPattern(out, src, length, static_cast<unsigned>(distance));
    } else {
      for (unsigned k = 0; k < length; ++k) {  // overlapping, or the source wraps
        out[k] = *src++;
        if (src == winEnd) src = window;
      }
    }
    out += length;
    KESTRANE_REFILL();
    e = KESTRANE_NEXT();
  }
#undef KESTRANE_NEXT
#undef KESTRANE_REFILL

  s.BitBuf = bitBuf;
  s.BitCount = bitCount;
  s.In = in;
  s.Out = out;
  return result;
}

// Decodes literal/length and distance codes up to the end of the block.
// The pair table repays its building only in long blocks. A block builds it when its first run
// of the fast loop ends before the block does (at the end of the window or of the input
// buffer), or at once when the stream's last block that ended in the fast loop was long, as
// the blocks of one stream tend to be alike; short blocks, as in small images, never build it.
unsigned DecodeCodes(Stream& s, const CodeSet& lit, const CodeSet& dist) {
  Entry pairs[PairSize + DistancePairSize];
  bool havePairs = false;
  bool fastRan = false;
  std::size_t produced = 0;
  for (;;) {
    if (lit.Table != nullptr && s.InEnd - s.In >= static_cast<std::ptrdiff_t>(FastInputMargin) &&
        s.WinEnd - s.Out >= FastOutputMargin) {
      if (!havePairs && (fastRan || s.LongBlocks)) {
        BuildPairs(lit, dist, pairs);
        havePairs = true;
      }
      fastRan = true;
      const uint8_t* const before = s.Out;
      const unsigned result = havePairs ? FastCodes<true>(s, lit, dist, pairs) : FastCodes<false>(s, lit, dist, nullptr);
      produced += static_cast<std::size_t>(s.Out - before);
      if (result != MoreCodes) {
        s.LongBlocks = produced >= LongBlockBytes;
        return result;
      }
      continue;
    }
    Entry e;
    KESTRANE_CHECK(DecodeSymbol(s, lit, e));
    const unsigned op = EntryOp(e);
    if (op == OpLiteral) {
      KESTRANE_CHECK(PutByte(s, static_cast<uint8_t>(EntryValue(e))));
      continue;
    }
    if (op == OpEndOfBlock) return 0;
    unsigned extra;
    KESTRANE_CHECK(GetBits(s, op, extra));
    const unsigned length = EntryValue(e) + extra;
    KESTRANE_CHECK(DecodeSymbol(s, dist, e));
    KESTRANE_CHECK(GetBits(s, EntryOp(e), extra));
    KESTRANE_CHECK(CopyMatch(s, length, std::size_t{EntryValue(e)} + extra));
  }
}

unsigned StoredBlock(Stream& s) {
  const unsigned partial = s.BitCount % 8;  // the rest of the current byte
  s.BitBuf >>= partial;
  s.BitCount -= partial;
  unsigned length, check;
  KESTRANE_CHECK(GetBits(s, 16, length));
  while (s.BitCount < 16) s.FetchByte();
  if (s.RealBits() < 16) return INFL_INPUT_ENDED;
  check = static_cast<unsigned>(s.BitBuf) & 0xFFFFu;
  if (check != (~length & 0xFFFFu)) return INFL_INVALID_DATA;
  s.BitBuf >>= 16;
  s.BitCount -= 16;

  while (length > 0) {
    if (s.BitCount >= 8) {  // bytes fetched ahead come first
      if (s.RealBits() < 8) return INFL_INPUT_ENDED;
      const auto byte = static_cast<uint8_t>(s.BitBuf);
      s.BitBuf >>= 8;
      s.BitCount -= 8;
      --length;
      KESTRANE_CHECK(PutByte(s, byte));
      continue;
    }
    if (s.In == s.InEnd) {
      s.FetchByte();  // a new buffer, or the end of the input
      continue;
    }
    auto run = static_cast<unsigned>(s.InEnd - s.In);
    const auto room = static_cast<unsigned>(s.WinEnd - s.Out);
    if (run > room) run = room;
    if (run > length) run = length;
    std::memcpy(s.Out, s.In, run);
    s.Out += run;
    s.In += run;
    length -= run;
    if (s.Out == s.WinEnd) KESTRANE_CHECK(FlushFull(s));
  }
  return 0;
}

unsigned FixedBlock(Stream& s) {
  CodeSet lit, dist;
  KESTRANE_CHECK(BuildCodeSet(Fixed.Literal, 288, 257, LengthBase, LengthExtra, FixedLiteralWidth, lit));
  const unsigned result = BuildCodeSet(Fixed.Distance, 30, 0, DistanceBase, DistanceExtra, FixedDistanceWidth, dist);
  if (result > 1) return result;  // 1: the fixed distance code is incomplete by design
  return DecodeCodes(s, lit, dist);
}

unsigned DynamicBlock(Stream& s) {
  unsigned literals, distances, lengthCodes;
  KESTRANE_CHECK(GetBits(s, 5, literals));
  literals += 257;
  KESTRANE_CHECK(GetBits(s, 5, distances));
  distances += 1;
  KESTRANE_CHECK(GetBits(s, 4, lengthCodes));
  lengthCodes += 4;
  if (literals > 286 || distances > 30) return INFL_INVALID_DATA;

  uint8_t lengths[286 + 30] = {};
  for (unsigned i = 0; i < lengthCodes; ++i) {
    unsigned len;
    KESTRANE_CHECK(GetBits(s, 3, len));
    lengths[CodeLengthOrder[i]] = static_cast<uint8_t>(len);
  }
  {
    CodeSet lengthSet;
    KESTRANE_CHECK(BuildCodeSet(lengths, 19, 19, nullptr, nullptr, CodeLengthWidth, lengthSet));
    const unsigned total = literals + distances;
    unsigned previous = 0;
    for (unsigned i = 0; i < total;) {
      Entry e;
      KESTRANE_CHECK(DecodeSymbol(s, lengthSet, e));
      const unsigned symbol = EntryValue(e);
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        previous = symbol;
        continue;
      }
      unsigned repeat, value = 0;
      if (symbol == 16) {
        KESTRANE_CHECK(GetBits(s, 2, repeat));
        repeat += 3;
        value = previous;
      } else if (symbol == 17) {
        KESTRANE_CHECK(GetBits(s, 3, repeat));
        repeat += 3;
        previous = 0;
      } else {
        KESTRANE_CHECK(GetBits(s, 7, repeat));
        repeat += 11;
        previous = 0;
      }
      if (i + repeat > total) return INFL_INVALID_DATA;
      while (repeat-- > 0) lengths[i++] = static_cast<uint8_t>(value);
    }
  }
  CodeSet lit, dist;
  KESTRANE_CHECK(BuildCodeSet(lengths, literals, 257, LengthBase, LengthExtra, DynamicLiteralWidth, lit));
  KESTRANE_CHECK(BuildCodeSet(lengths + literals, distances, 0, DistanceBase, DistanceExtra, DynamicDistanceWidth, dist));
  return DecodeCodes(s, lit, dist);
}

}  // namespace

unsigned DecodeBlocks(Stream& s) noexcept {
  unsigned final;
  do {
    unsigned type;
    KESTRANE_CHECK(GetBits(s, 1, final));
    KESTRANE_CHECK(GetBits(s, 2, type));
    switch (type) {
      case 0: KESTRANE_CHECK(StoredBlock(s)); break;
      case 1: KESTRANE_CHECK(FixedBlock(s)); break;
      case 2: KESTRANE_CHECK(DynamicBlock(s)); break;
      default: return INFL_INVALID_BLOCK;
    }
  } while (final == 0);
  return 0;
}

}  // namespace kestrane
