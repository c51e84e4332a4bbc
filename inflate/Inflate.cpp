// The DEFLATE decoder (RFC 1951): block loop, stored, fixed and dynamic blocks, code decoding.
#include <cstring>

#include "Allocate.h"
#include "CodeTable.h"
#include "Stream.h"
#include "Words.h"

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

// Entries of the three alphabets without their Bits, as BuildCodeSet takes them.
struct SymbolEntries {
  Entry Literal[288];  // literals, the end of block, lengths (286 and 287 stand for nothing)
  Entry Distance[30];
  Entry CodeLength[19];
  constexpr SymbolEntries() : Literal(), Distance(), CodeLength() {
    for (unsigned i = 0; i < 256; ++i) Literal[i] = MakeEntry(OpLiteral, 0, i);
    Literal[256] = MakeEntry(OpEndOfBlock, 0, 0);
    for (unsigned k = 0; k < 31; ++k) Literal[257 + k] = MakeEntry(LengthExtra[k], 0, LengthBase[k]);
    for (unsigned k = 0; k < 30; ++k) Distance[k] = MakeEntry(DistanceExtra[k], 0, DistanceBase[k]);
    for (unsigned i = 0; i < 19; ++i) CodeLength[i] = MakeEntry(OpLiteral, 0, i);
  }
};
constexpr SymbolEntries Symbols;

// Requested root widths of the code sets.
constexpr unsigned CodeLengthWidth = 7;
constexpr unsigned FixedLiteralWidth = 7;
constexpr unsigned FixedDistanceWidth = 5;
constexpr unsigned DynamicLiteralWidth = 11;
constexpr unsigned DynamicDistanceWidth = 8;

struct FixedLengths {
  uint8_t Literal[288];
  uint8_t Distance[30];
  constexpr FixedLengths() : Literal(), Distance() {
    for (unsigned i = 0; i < 288; ++i) Literal[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    for (unsigned i = 0; i < 30; ++i) Distance[i] = 5;
  }
};
constexpr FixedLengths Fixed;

// The table of a code set without codes, for the fast loop: every pattern is invalid.
constexpr Entry NoCodes[1] = {MakeEntry(OpInvalid, 0, 0)};

// Widest root table that the fast loop takes, and the lookups of literals it makes from one
// refill of at least 56 bits, which also cover the lookup after them.
constexpr unsigned MaxRootWidth = 11;
constexpr unsigned LiteralLookups = (56 - MaxRootWidth) / MaxRootWidth;
// The fast loop runs while this much room is left in the window: LiteralLookups lookups of up
// to two literals and a longest match with the words its copy may write past its end.
constexpr std::ptrdiff_t FastCopyRoom = 32;
constexpr std::ptrdiff_t FastOutputMargin = 2 * LiteralLookups + 258 + FastCopyRoom;

inline uint32_t Mask(unsigned n) { return (uint32_t{1} << n) - 1; }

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
  s.HistoryCopied = false;
  return result;
}

inline unsigned PutByte(Stream& s, uint8_t byte) {
  *s.Out++ = byte;
  return s.Out == s.WinEnd ? FlushFull(s) : 0;
}

// Copies a match to `out` from `src`, `distance` bytes before it (the source may begin in the
// copy of the previous round before the window and run on into the window), with FastCopyRoom
// bytes of room after the match: whole words (of 16 bytes where the distance allows), in
// increasing order, which may write up to 31 bytes past the match end. A distance of at least
// the word's size lets every word's source be complete before it is read; distances below 8
// repeat a pattern of a whole word. The first 32 bytes (16 for shorter distances) are copied
// whatever the length, so that most matches take no branch on their length.
inline void CopyWithRoom(uint8_t* out, const uint8_t* src, unsigned length, std::size_t distance) {
  if (distance >= 16) {
    std::memcpy(out, src, 16);
    std::memcpy(out + 16, src + 16, 16);
    for (unsigned i = 32; i < length; i += 16) std::memcpy(out + i, src + i, 16);
  } else if (distance >= 8) {
    Store64(out, Load64(src));
    Store64(out + 8, Load64(src + 8));
    for (unsigned i = 16; i < length; i += 8) Store64(out + i, Load64(src + i));
  } else if (distance == 1) {
    const uint64_t pattern = uint64_t{*src} * 0x0101010101010101u;
    for (unsigned i = 0; i < length; i += 8) Store64(out + i, pattern);
  } else {
    // The pattern of `distance` bytes in one word, stored in steps of the largest multiple of
    // the distance that fits in a word.
    uint8_t bytes[8];
    for (unsigned i = 0; i < 8; ++i) bytes[i] = src[i % distance];
    uint64_t pattern;
    std::memcpy(&pattern, bytes, 8);
    const auto step = static_cast<unsigned>(8 - 8 % distance);
    for (unsigned i = 0; i < length; i += step) Store64(out + i, pattern);
  }
}

// Copies a match: where the window has room after it, by words; otherwise byte by byte in
// increasing order, flushing whenever the window fills.
unsigned CopyMatch(Stream& s, unsigned length, std::size_t distance) {
  if (distance > s.History()) return INFL_INVALID_DATA;
  s.CopyHistory();
  if (s.WinEnd - s.Out >= static_cast<std::ptrdiff_t>(length) + FastCopyRoom) {
    CopyWithRoom(s.Out, s.Out - distance, length, distance);
    s.Out += length;
    return 0;
  }
  while (length > 0) {
    s.CopyHistory();  // after a flush, the source is in the copy of the round just flushed
    const uint8_t* const src = s.Out - distance;
    auto run = static_cast<unsigned>(s.WinEnd - s.Out);
    if (run > length) run = length;
    uint8_t* const out = s.Out;
    for (unsigned k = 0; k < run; ++k) out[k] = src[k];
    s.Out += run;
    length -= run;
    if (s.Out == s.WinEnd) KESTRANE_CHECK(FlushFull(s));
  }
  return 0;
}

constexpr unsigned MoreCodes = ~0u;

/* The pair table of a literal/length code set, for the fast loop of long blocks: a copy of the
 * set's root table in which the entries of literals become
 *   OpOne + 1   one literal, Value the byte
 *   OpOne + 2   two literals, when the first code leaves room for a whole second one in the
 *               root's width: Value the first byte in the low 8 bits, the second above, Bits
 *               the two codes together
 * so that both kinds are stored alike: two bytes, of which the Op tells how many count (the
 * window bytes from the output position on may be written over, see Stream). Every other
 * entry (lengths, the end of block, links to the sub-tables, invalid codes) is the set's own.
 */
constexpr unsigned OpOne = 0x80;
constexpr unsigned PairSize = 1u << MaxRootWidth;
// Output of a block, in bytes, from which the next block builds its pair table at once.
constexpr std::size_t LongBlockBytes = 8192;

void BuildPairs(const CodeSet& lit, Entry* pairs) {
  const unsigned root = lit.Width;
  std::memcpy(pairs, lit.Table, (std::size_t{1} << root) * sizeof(Entry));
  // The second code is looked up among the entries below the current index, which the walk
  // downwards has not changed yet; it uses only the bits that the first code leaves.
  for (unsigned i = 1u << root; i-- > 0;) {
    const Entry e = pairs[i];
    if (EntryOp(e) != OpLiteral) continue;
    const unsigned first = EntryBits(e);
    const Entry second = pairs[i >> first];
    pairs[i] = EntryOp(second) == OpLiteral && EntryBits(second) <= root - first
                   ? MakeEntry(OpOne + 2, first + EntryBits(second), EntryValue(e) | EntryValue(second) << 8)
                   : MakeEntry(OpOne + 1, first, EntryValue(e));
  }
}

// The fast path of code decoding, for as long as the input buffer holds FastInputMargin bytes
// and the window FastOutputMargin bytes of room: bits come from whole-word refills and no
// callback is made. Returns MoreCodes when a margin runs out, else the block's result.
//
// Careful: the same loop for the last bytes of the input buffer, too few for whole-word refills.
// Refills then take single bytes up to the buffer's end, the entry looked up ahead is looked up
// again after each refill (the bits it saw may only now have arrived), and a round or a match
// starts only while CarefulBits are at hand, enough for any whole literal run or match; below
// that the byte-wise path takes over, which may call back. No bits past the buffer's end are
// ever taken. (A careful loop must start with no filler bits in the bit buffer.)
constexpr unsigned CarefulBits = 48;

template <bool UsePairs, bool Careful = false>
unsigned FastCodes(Stream& s, const CodeSet& lit, const CodeSet& dist, const Entry* pairs) {
  uint64_t bitBuf = s.BitBuf;
  unsigned bitCount = s.BitCount;
  const uint8_t* in = s.In;
  uint8_t* out = s.Out;
  const uint8_t* const inEnd = s.InEnd;
  const uint8_t* const inLimit = Careful ? inEnd : inEnd - FastInputMargin;
  uint8_t* const outLimit = s.WinEnd - FastOutputMargin;
  const Entry* const litTable = lit.Table;
  const Entry* const first = UsePairs ? pairs : litTable;
  const unsigned litRoot = lit.Width;
  const uint32_t litMask = Mask(litRoot);
  // A set without codes decodes every pattern as invalid.
  const Entry* const distTable = dist.Table != nullptr ? dist.Table : NoCodes;
  const unsigned distRoot = dist.Width;
  const uint32_t distMask = Mask(distRoot);
  // The oldest byte a distance may reach: the window start, or once the window has been
  // flushed whole, the start of the copy of its previous round.
  const uint8_t* const oldest = s.Wrapped ? s.Window - s.WinSize : s.Window;
  unsigned result = MoreCodes;

  // Refill: afterwards at least 56 valid bits, enough for a literal/length code (15), its extra
  // bits (5), a distance code (15) and its extra bits (13), or for LiteralLookups root lookups
  // of literals and the lookup after them (at most MaxRootWidth bits each). The low bits do not
  // change, so an entry looked up before a refill stays good. Each round does at most two
  // refills of at most 7 bytes after its margin check.
#define KESTRANE_REFILL()                                 \
  do {                                                    \
    if constexpr (Careful) {                              \
      for (; bitCount <= 56 && in < inEnd; bitCount += 8) \
        bitBuf |= uint64_t{*in++} << bitCount;            \
    } else {                                              \
      bitBuf |= Load64(in) << bitCount;                   \
      in += (63 - bitCount) >> 3;                         \
      bitCount |= 56;                                     \
    }                                                     \
  } while (0)
#define KESTRANE_DROP(n)                 \
  do {                                   \
    bitBuf >>= (n);                      \
    bitCount -= (n);                     \
  } while (0)
#define KESTRANE_NEXT() first[static_cast<uint32_t>(bitBuf) & litMask]

  KESTRANE_REFILL();
  // The entry of the next literal/length code is looked up ahead, so that the table load of
  // the next round overlaps the work of this one.
  Entry e = KESTRANE_NEXT();
  while ((Careful ? bitCount >= CarefulBits : in <= inLimit) && out <= outLimit) {
    // Literals come in runs: up to LiteralLookups lookups of one (or with pairs two) each,
    // then a refill.
    unsigned round = 0;
    if constexpr (UsePairs) {
      while (EntryOp(e) > OpOne) {
        const auto two = static_cast<uint16_t>(EntryValue(e));
        std::memcpy(out, &two, 2);
        out += EntryOp(e) - OpOne;
        KESTRANE_DROP(EntryBits(e));
        e = KESTRANE_NEXT();
        if (++round == LiteralLookups) break;
      }
    } else {
      while (EntryOp(e) == OpLiteral) {
        *out++ = static_cast<uint8_t>(EntryValue(e));
        KESTRANE_DROP(EntryBits(e));
        e = KESTRANE_NEXT();
        if (++round == LiteralLookups) break;
      }
    }
    if (round != 0) {
      KESTRANE_REFILL();  // room for a whole length/distance pair
      if constexpr (Careful) {
        e = KESTRANE_NEXT();
        if (bitCount < CarefulBits) break;
      }
      if (round == LiteralLookups) continue;
    }
    unsigned op = EntryOp(e), length;
    std::size_t distance;
    if (op > OpLiteral) {  // a longer code, through its sub-table, or an invalid one
      if (op == OpInvalid) {
        result = INFL_INVALID_DATA;
        break;
      }
      KESTRANE_DROP(litRoot);
      e = litTable[EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(op - OpLinkBase))];
      op = EntryOp(e);
      if (op == OpInvalid) {
        result = INFL_INVALID_DATA;
        break;
      }
      if (op == OpLiteral) {
        KESTRANE_DROP(EntryBits(e));
        *out++ = static_cast<uint8_t>(EntryValue(e));
        KESTRANE_REFILL();
        e = KESTRANE_NEXT();
        continue;
      }
    }
    KESTRANE_DROP(EntryBits(e));
    if (op == OpFull) {
      length = EntryValue(e);
    } else if (op == OpEndOfBlock) {
      result = 0;
      break;
    } else {
      length = EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(op));
      KESTRANE_DROP(op);
    }

    e = distTable[static_cast<uint32_t>(bitBuf) & distMask];
    op = EntryOp(e);
    if (op > OpLiteral) {
      if (op == OpInvalid) {
        result = INFL_INVALID_DATA;
        break;
      }
      KESTRANE_DROP(distRoot);
      e = distTable[EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(op - OpLinkBase))];
      op = EntryOp(e);
      if (op == OpInvalid) {
        result = INFL_INVALID_DATA;
        break;
      }
    }
    // A whole distance has no extra bits left to read, the others read theirs: without a
    // branch, as the two kinds come in no predictable order.
    KESTRANE_DROP(EntryBits(e));
    {
      const unsigned extra = op & (0u - static_cast<unsigned>(op != OpFull));
      distance = EntryValue(e) + (static_cast<uint32_t>(bitBuf) & Mask(extra));
      KESTRANE_DROP(extra);
    }

    if (distance > static_cast<std::size_t>(out - oldest)) {
      result = INFL_INVALID_DATA;
      break;
    }
    // The next code's entry is looked up before the copy, whose branches then do not hold
    // the lookup up.
    KESTRANE_REFILL();
    e = KESTRANE_NEXT();
    CopyWithRoom(out, out - distance, length, distance);
    out += length;
  }
#undef KESTRANE_NEXT
#undef KESTRANE_DROP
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
  Entry pairs[PairSize];
  bool havePairs = false;
  bool fastRan = false;
  std::size_t produced = 0;
  // The fast loop takes a root of at most MaxRootWidth bits (a root is wider only when every
  // code is longer, which leaves no literal runs to speed up).
  const bool fast = lit.Table != nullptr && lit.Width <= MaxRootWidth;
  for (;;) {
    if (fast && s.InEnd - s.In >= static_cast<std::ptrdiff_t>(FastInputMargin) && s.WinEnd - s.Out >= FastOutputMargin) {
      if (!havePairs && (fastRan || s.LongBlocks)) {
        BuildPairs(lit, pairs);
        havePairs = true;
      }
      fastRan = true;
      s.CopyHistory();
      const uint8_t* const before = s.Out;
      const unsigned result = havePairs ? FastCodes<true>(s, lit, dist, pairs) : FastCodes<false>(s, lit, dist, nullptr);
      produced += static_cast<std::size_t>(s.Out - before);
      if (result != MoreCodes) {
        s.LongBlocks = produced >= LongBlockBytes;
        return result;
      }
      continue;
    }
    // Near the end of the input buffer, the careful loop while the buffer still holds more than
    // a whole match; after it, at least one symbol the byte-wise way.
    if (fast && s.FillerBits == 0 && s.WinEnd - s.Out >= FastOutputMargin &&
        static_cast<std::size_t>(s.InEnd - s.In) * 8 + s.BitCount >= CarefulBits + 8) {
      s.CopyHistory();
      const uint8_t* const before = s.Out;
      const unsigned result = FastCodes<false, true>(s, lit, dist, nullptr);
      produced += static_cast<std::size_t>(s.Out - before);
      if (result != MoreCodes) {
        s.LongBlocks = produced >= LongBlockBytes;
        return result;
      }
    }
    Entry e;
    KESTRANE_CHECK(DecodeSymbol(s, lit, e));
    const unsigned op = EntryOp(e);
    if (op == OpLiteral) {
      KESTRANE_CHECK(PutByte(s, static_cast<uint8_t>(EntryValue(e))));
      continue;
    }
    if (op == OpEndOfBlock) return 0;
    unsigned extra = 0;
    if (op != OpFull) KESTRANE_CHECK(GetBits(s, op, extra));
    const unsigned length = EntryValue(e) + extra;
    KESTRANE_CHECK(DecodeSymbol(s, dist, e));
    extra = 0;
    if (EntryOp(e) != OpFull) KESTRANE_CHECK(GetBits(s, EntryOp(e), extra));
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
  KESTRANE_CHECK(BuildCodeSet(Fixed.Literal, 288, Symbols.Literal, FixedLiteralWidth, lit));
  const unsigned result = BuildCodeSet(Fixed.Distance, 30, Symbols.Distance, FixedDistanceWidth, dist);
  if (result > 1) return result;  // 1: the fixed distance code is incomplete by design
  return DecodeCodes(s, lit, dist);
}

// The result of a failed plan once the given number of table entries could be allocated, or 3.
unsigned ResultAfterTables(unsigned result, unsigned entries) {
  if (entries == 0) return result;
  void* const tables = AllocateUninitialised(std::size_t{entries} * sizeof(Entry));
  if (tables == nullptr) return INFL_BAD_BUFSIZE;  // no memory for the tables
  Release(tables);
  return result;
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

  uint8_t lengths[286 + 30] = {};  // zero, so that a run of zeros only moves past its lengths
  // Codes of each length among the literal/length codes [0] and the distance codes [1], counted
  // as the lengths are read (the counts of length 0 are not kept).
  unsigned counts[2][MaxCodeLength + 1] = {};
  {
    uint8_t lengthLengths[19] = {};
    unsigned lengthCounts[MaxCodeLength + 1] = {};
    for (unsigned i = 0; i < lengthCodes; ++i) {
      unsigned len;
      KESTRANE_CHECK(GetBits(s, 3, len));
      lengthLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(len);
      ++lengthCounts[len];
    }
    // The code-length code has codes of at most 7 bits: its root table has no sub-tables and at
    // most 2^CodeLengthWidth entries, kept here.
    Entry lengthTable[1u << CodeLengthWidth];
    CodeSet lengthSet;
    {
      CodePlan plan;
      KESTRANE_CHECK(PlanCodeSet(lengthLengths, 19, lengthCounts, CodeLengthWidth, plan));
      FillCodeSet(plan, Symbols.CodeLength, lengthTable, lengthSet);
    }
    const unsigned total = literals + distances;
    unsigned previous = 0, i = 0;
    // Puts one symbol of the code-length code; 1 when a repeat runs past the lengths.
    auto put = [&](unsigned symbol, unsigned repeat) -> unsigned {
      if (symbol < 16) {
        ++counts[i >= literals][symbol];
        lengths[i++] = static_cast<uint8_t>(symbol);
        previous = symbol;
        return 0;
      }
      unsigned value = 0;
      if (symbol == 16) {
        repeat += 3;
        value = previous;
      } else {
        repeat += symbol == 17 ? 3 : 11;
        previous = 0;
      }
      if (i + repeat > total) return INFL_INVALID_DATA;
      if (value != 0) {
        std::memset(lengths + i, static_cast<int>(value), repeat);
        // A repeat may run from the literal/length lengths on into the distance lengths.
        const unsigned asLiterals = i >= literals ? 0 : i + repeat <= literals ? repeat : literals - i;
        counts[0][value] += asLiterals;
        counts[1][value] += repeat - asLiterals;
      }
      i += repeat;
      return 0;
    };
    // While the input buffer holds enough, whole-word refills cover each code and its repeat
    // count. Code-length codes are at most 7 bits long, so their root table has no sub-tables.
    if (lengthSet.Table != nullptr && s.InEnd - s.In >= static_cast<std::ptrdiff_t>(FastInputMargin)) {
      const Entry* const table = lengthSet.Table;
      const uint32_t mask = Mask(lengthSet.Width);
      const uint8_t* const inLimit = s.InEnd - FastInputMargin;
      uint64_t bitBuf = s.BitBuf;
      unsigned bitCount = s.BitCount;
      const uint8_t* in = s.In;
      unsigned result = 0;
      while (i < total && in <= inLimit) {
        bitBuf |= Load64(in) << bitCount;
        in += (63 - bitCount) >> 3;
        bitCount |= 56;
        const Entry e = table[static_cast<uint32_t>(bitBuf) & mask];
        if (EntryOp(e) == OpInvalid) {
          result = INFL_INVALID_DATA;
          break;
        }
        bitBuf >>= EntryBits(e);
        bitCount -= EntryBits(e);
        const unsigned symbol = EntryValue(e);
        unsigned repeat = 0;
        if (symbol >= 16) {
          const unsigned bits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
          repeat = static_cast<unsigned>(bitBuf) & Mask(bits);
          bitBuf >>= bits;
          bitCount -= bits;
        }
        result = put(symbol, repeat);
        if (result != 0) break;
      }
      s.BitBuf = bitBuf;
      s.BitCount = bitCount;
      s.In = in;
      KESTRANE_CHECK(result);
    }
    while (i < total) {
      Entry e;
      KESTRANE_CHECK(DecodeSymbol(s, lengthSet, e));
      const unsigned symbol = EntryValue(e);
      unsigned repeat = 0;
      if (symbol >= 16) KESTRANE_CHECK(GetBits(s, symbol == 16 ? 2 : symbol == 17 ? 3 : 7, repeat));
      KESTRANE_CHECK(put(symbol, repeat));
    }
  }
  // Both sets are planned first, so that their tables take one allocation. A set is built before
  // the next one is looked at, and an incomplete one is built all the same: when a plan fails,
  // the memory for the tables that would have been built by then is still asked for, so that
  // its lack gives 3 as it would have.
  CodePlan litPlan, distPlan;
  if (const unsigned r = PlanCodeSet(lengths, literals, counts[0], DynamicLiteralWidth, litPlan); r != 0)
    return r == 1 ? ResultAfterTables(r, litPlan.Entries) : r;
  if (const unsigned r = PlanCodeSet(lengths + literals, distances, counts[1], DynamicDistanceWidth, distPlan); r != 0)
    return ResultAfterTables(r, litPlan.Entries + (r == 1 ? distPlan.Entries : 0));
  CodeSet lit, dist;
  if (const unsigned entries = litPlan.Entries + distPlan.Entries; entries != 0) {
    auto* const tables = static_cast<Entry*>(AllocateUninitialised(entries * sizeof(Entry)));
    if (tables == nullptr) return INFL_BAD_BUFSIZE;  // no memory for the tables
    lit.Owned = tables;
    FillCodeSet(litPlan, Symbols.Literal, tables, lit);
    FillCodeSet(distPlan, Symbols.Distance, tables + litPlan.Entries, dist);
  }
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
