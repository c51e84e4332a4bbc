/* The DEFLATE decoder (RFC 1951): block loop, stored, fixed and dynamic blocks, code decoding.
 *
 * Decode paths, and when each runs:
 * - The fast loop (FastCodes, Loop::Fast) decodes literal/length and distance codes while the
 *   input buffer holds FastInputMargin bytes and the window has FastOutputMargin bytes of room:
 *   bits come from whole-word refills, each entry carries the bits to take and where the extra
 *   bits lie, the next entry is looked up before each copy, and it never calls back. Nearly all
 *   output of a large stream comes from here. In a long dynamic block whose literals have
 *   short codes (see WantPairs), it looks codes up in the block's pair table, where one lookup
 *   gives two literals whose codes fit in its bits together.
 * - The step loop (StepCodes, Loop::Steps) takes the fast loop's place in a long dynamic block
 *   where matches are common (see WantSteps): one lookup in the block's step table gives a
 *   whole literal or a whole match, and both are decoded the same way, without the literal test
 *   that such blocks make unpredictable. Codes the table does not hold go through the code
 *   sets as in the fast loop.
 * - The window-end loop (Loop::WindowEnd) takes the last bytes of each round of the window the
 *   same way, one literal or match per round, and stops exactly where the window fills.
 * - The careful loop (Loop::Careful) takes over for the last bytes of the input buffer, too few
 *   for whole-word refills: single-byte refills up to the buffer's end, one literal or match
 *   per round while the bits at hand cover a whole one. It never calls back either.
 * - The byte-wise path (OneSymbol: DecodeSymbol, PutByte, CopyMatch) decodes one symbol at a
 *   time, fetching bytes only as a code or field needs them: across the end of an input
 *   buffer, for a match that crosses the window's end, and at the end of the input. It alone
 *   calls back (through FetchByte and the window flushes), so it decides where reads happen.
 * - Stored blocks copy straight from the input buffer into the window, or when long, are
 *   handed to the write callback from the input buffer itself (Stream::HandStored).
 * - A dynamic block's header and code lengths are read with word refills while the input buffer
 *   holds FastInputMargin bytes, otherwise byte-wise.
 * The four code loops are compiled twice, with and without BMI2 and AVX2, and chosen per block.
 * Fixed blocks decode through tables made at compile time; a dynamic block builds its two code
 * sets in one allocation.
 */
#include <cstring>

#include "Allocate.h"
#include "Alphabet.h"
#include "CodeTable.h"
#include "StepTable.h"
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


// A dynamic block decodes through a step table when the block before it gave at least this
// many bytes, and its code predicts at least this share of matches (in percent): below it, the
// fast loop's literal runs are quicker than one step per literal.
constexpr uint64_t StepsAfterBlockBytes = 16384;
constexpr unsigned StepsMatchShare = 20;
// Nor when its matches are predicted to be this long on average (in bytes): their copies then
// take most of the time, the literal test goes one way nearly always, and the fast loop is
// quicker than the table's building and its codes that do not fit a step.
constexpr unsigned StepsMatchLength = 20;

// The shortest run of stored data that starts handing it on from the input buffer: below it,
// two write calls cost more than copying it into the window.
constexpr unsigned StoredDirectRun = 1024;
// A dynamic block without a step table decodes through a pair table when the block before it
// gave at least this many bytes, and its code predicts at least this share of lookups (in
// percent) to find two literals: below either, building the table costs more than it saves.
constexpr uint64_t PairsAfterBlockBytes = 4096;
constexpr unsigned PairsShare = 20;

// Requested root widths of the code sets.
constexpr unsigned CodeLengthWidth = 7;
constexpr unsigned DynamicLiteralWidth = 11;
constexpr unsigned DynamicDistanceWidth = 8;

/* The fixed code sets, made at compile time: every fixed code fits a root of 9 bits (literal/
 * length) or 5 bits (distance), so each is one table without sub-tables. Codes are given in
 * canonical order and stored bit-reversed, at every index whose low bits they are; the two
 * distance patterns without a symbol (30 and 31) are invalid. */
constexpr unsigned FixedLiteralWidth = 9;
constexpr unsigned FixedDistanceWidth = 5;

struct FixedTables {
  Entry Literal[1u << FixedLiteralWidth];
  Entry Distance[1u << FixedDistanceWidth];
  constexpr FixedTables() : Literal(), Distance() {
    uint8_t lengths[288] = {};
    for (unsigned i = 0; i < 288; ++i) lengths[i] = static_cast<uint8_t>(i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8);
    Fill(Literal, FixedLiteralWidth, lengths, 288, Symbols.Literal);
    for (unsigned i = 0; i < 30; ++i) lengths[i] = 5;
    Fill(Distance, FixedDistanceWidth, lengths, 30, Symbols.Distance);
  }
  static constexpr void Fill(Entry* table, unsigned width, const uint8_t* lengths, unsigned n, const Entry* symbols) {
    unsigned count[MaxCodeLength + 1] = {}, next[MaxCodeLength + 1] = {};
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    unsigned code = 0;
    for (unsigned len = 1; len <= MaxCodeLength; ++len) next[len] = code = (code + count[len - 1]) << 1;
    for (unsigned i = 0; i < (1u << width); ++i) table[i] = NoCode(width);
    for (unsigned sym = 0; sym < n; ++sym) {
      const unsigned len = lengths[sym];
      const unsigned c = next[len]++;
      unsigned reversed = 0;
      for (unsigned b = 0; b < len; ++b) reversed |= ((c >> b) & 1u) << (len - 1 - b);
      for (unsigned k = reversed; k < (1u << width); k += 1u << len) table[k] = Coded(symbols[sym], len);
    }
  }
};
constexpr FixedTables FixedSets;

// Widest root table that the fast loop takes.
constexpr unsigned MaxRootWidth = 11;
static_assert(StepWidth >= MaxRootWidth, "a fast root must fit the step table's patterns");
// The fast loop runs while this much room is left in the window: three literals, or two and a
// longest match, with the words its copy may write past its end; with a pair table, two literals
// a step.
// There a match more than 32 bytes back, or of one byte repeated, is copied in steps of 64,
// 160 and 288 bytes (see CopyWithRoom), which may write up to 127 bytes past its end.
constexpr std::ptrdiff_t FastCopyRoom = 128;
constexpr std::ptrdiff_t FastOutputMargin = 3 + 258 + FastCopyRoom;
constexpr std::ptrdiff_t PairOutputMargin = 2 * 3 + 258 + FastCopyRoom;

inline uint32_t Mask(unsigned n) { return (uint32_t{1} << n) - 1; }

// The entry a link leads to in its sub-table, from the stream bits after the root (`bits`).
inline Entry Linked(const Entry* table, Entry link, uint64_t bits) {
  return table[EntryValue(link) + (static_cast<uint32_t>(bits) & Mask(EntryCode(link)))];
}

// Reads an n-bit field (n <= 16). Result 5 when the field reaches past the end of the input.
inline unsigned GetBits(Stream& s, unsigned n, unsigned& value) {
  while (s.BitCount < n) s.FetchByte();
  if (n > s.RealBits()) return INFL_INPUT_ENDED;
  value = static_cast<unsigned>(s.BitBuf) & Mask(n);
  s.BitBuf >>= n;
  s.BitCount -= n;
  return 0;
}

// Decodes one symbol, and for a length or distance its extra bits, fetching bytes only while
// they are not yet complete. `value` is the literal or code-length symbol, or the whole length
// or distance; `entry` tells which.
unsigned DecodeSymbol(Stream& s, const CodeSet& set, Entry& entry, unsigned& value) {
  if (set.Table == nullptr) return INFL_INVALID_DATA;
  const unsigned root = set.Width;
  for (;;) {
    Entry e = set.Table[static_cast<unsigned>(s.BitBuf) & Mask(root)];
    unsigned skip = 0;  // bits of the root before a sub-table's entry
    if ((e & FlagLink) != 0) {
      if (s.BitCount < root) {
        s.FetchByte();
        continue;
      }
      e = Linked(set.Table, e, s.BitBuf >> root);
      skip = root;
    }
    const unsigned bits = skip + EntryDrop(e);
    if (s.BitCount < bits) {
      s.FetchByte();
      continue;
    }
    if (bits > s.RealBits()) return INFL_INPUT_ENDED;
    if ((e & FlagInvalid) != 0) return INFL_INVALID_DATA;
    value = (e & (FlagLiteral | FlagExceptional)) != 0 ? EntryValue(e) : EntryBase(e, s.BitBuf >> skip);
    s.BitBuf >>= bits;
    s.BitCount -= bits;
    entry = e;
    return 0;
  }
}

inline unsigned FlushFull(Stream& s) { return s.FlushFull(); }

inline unsigned PutByte(Stream& s, uint8_t byte) {
  *s.Out++ = byte;
  return s.Out == s.WinEnd ? FlushFull(s) : 0;
}

// Store64 steps for a pattern of period 2..7: the largest multiple of the period in a word.
constexpr uint8_t PatternStep[8] = {0, 0, 8, 6, 8, 5, 6, 7};

// Copies a match to `out` from `src`, `distance` bytes before it (the source may begin in the
// copy of the previous round before the window and run on into the window), with FastCopyRoom
// bytes of room after the match: in increasing order, which may write up to 31 bytes past the
// match end (the window bytes from the output position on may be written over, see Stream).
// The first 32 bytes (16 for distances 2..15) are copied whatever the length, so that most
// matches take no branch on their length. With `Wide`, from a distance of 32 on, 32 bytes a
// copy (one vector where the loops have AVX2: long matches at row distances are most of many
// images' output; the step loop, whose matches are short, is quicker without the extra test);
// otherwise from 16 on, 16 bytes a copy, each complete before it is read; 8..15 a word a copy
// likewise. Distance 1 repeats the byte before the match, read alone so that it comes straight
// from the store that wrote it, 32 bytes a store. Distances 2..7 first double the pattern in
// place (three word copies, each from the start of the match, leave at least 8 bytes of it
// whatever the period), then store that word in steps of a whole number of periods.
// With `Ahead` (the fast loop, which has room for it), the first two classes come from the
// base of the distance's code (`base`), known before its extra bits, so that the branch between
// them, which goes either way where byte runs and far matches come mixed, is settled sooner: a
// base above 32 (a distance of 33 on) copies 32 bytes a copy, base 1 (distance 1 alone) repeats
// the byte, and either copies its first 64 bytes whatever its length (matches of up to 64 bytes
// are common in images), a longer match up to 160 bytes and a longer one still up to 288: at
// most two branches on a length, where a loop over its pieces ended on one that went either way
// as lengths varied. It may then write up to 127 bytes past the match end.
template <bool Wide = true, bool Ahead = false>
[[gnu::always_inline]] inline void CopyWithRoom(uint8_t* out, const uint8_t* src, unsigned length,
                                                std::size_t distance, unsigned base = 0) {
  constexpr unsigned First = Ahead ? 64 : 32;
  if (Ahead ? base >= 32 : Wide && distance >= 32) {
    Copy32(out, src);
    if constexpr (Ahead) {
      Copy32(out + 32, src + 32);
      if (length > 64) [[unlikely]] {
        for (unsigned i = 64; i < 160; i += 32) Copy32(out + i, src + i);
        if (length > 160) {
          for (unsigned i = 160; i < 288; i += 32) Copy32(out + i, src + i);
        }
      }
    } else {
      for (unsigned i = First; i < length; i += 32) Copy32(out + i, src + i);
    }
  } else if (Ahead && base == 1) {
    const uint8_t byte = *src;
    Fill32(out, byte);
    Fill32(out + 32, byte);
    if (length > 64) [[unlikely]] {
      for (unsigned i = 64; i < 160; i += 32) Fill32(out + i, byte);
      if (length > 160) {
        for (unsigned i = 160; i < 288; i += 32) Fill32(out + i, byte);
      }
    }
  } else if (distance >= 16) {
    std::memcpy(out, src, 16);
    std::memcpy(out + 16, src + 16, 16);
    for (unsigned i = 32; i < length; i += 16) std::memcpy(out + i, src + i, 16);
  } else if (distance >= 8) {
    Store64(out, Load64(src));
    Store64(out + 8, Load64(src + 8));
    for (unsigned i = 16; i < length; i += 8) Store64(out + i, Load64(src + i));
  } else if (distance == 1) {
    const uint8_t byte = *src;
    Fill32(out, byte);
    if constexpr (Ahead) Fill32(out + 32, byte);  // (not reached: base 1 is distance 1)
    for (unsigned i = First; i < length; i += 32) Fill32(out + i, byte);
  } else {
    Store64(out, Load64(src));                  // the first `distance` bytes are right
    Store64(out + distance, Load64(out));       // the first 2 * distance
    Store64(out + 2 * distance, Load64(out));   // the first 4 * distance, or 8 + 2 * distance
    const uint64_t pattern = Load64(out);
    const unsigned step = PatternStep[distance];
    for (unsigned i = step; i < length; i += step) Store64(out + i, pattern);
  }
}

// Copies a match, in pieces that end at the window's end, flushing whenever the window fills.
// A piece is copied by CopyWithRoom: what it writes past the window's end (at most 31 bytes)
// falls into the slack or into the next slot, whose bytes no distance reaches while this round
// is the window (see Stream); only in a window of less than 32 bytes, where it could reach
// farther, is a piece copied byte by byte.
unsigned CopyMatch(Stream& s, unsigned length, std::size_t distance) {
  if (distance > s.History()) return INFL_INVALID_DATA;
  while (length > 0) {
    s.CopyHistory(distance);  // after a flush, the source is in the copy of the round just flushed
    const uint8_t* const src = s.Out - distance;
    auto run = static_cast<unsigned>(s.WinEnd - s.Out);
    if (run > length) run = length;
    uint8_t* const out = s.Out;
    if (s.WinSize >= WindowSlack) {
      CopyWithRoom(out, src, run, distance);
    } else {
      for (unsigned k = 0; k < run; ++k) out[k] = src[k];
    }
    s.Out += run;
    length -= run;
    if (s.Out == s.WinEnd) KESTRANE_CHECK(FlushFull(s));
  }
  return 0;
}

constexpr unsigned MoreCodes = ~0u;
// A match decoded by the code loops that they leave to CopyMatch: one of the window-end loops
// that runs past the window's end, which it copies across the flush; or one that reaches back
// farther than the loops copy from (Stream::Oldest), which it copies once it has made that much
// of the previous round's copy, or finds invalid.
constexpr unsigned CrossingMatch = ~1u;

// The code loops: Fast with room for a whole round in the window, WindowEnd for the last
// bytes of the window (one literal or match per round, none past the window's end), Careful
// for the last bytes of the input buffer (also with the window-end checks).
enum class Loop { Fast, WindowEnd, Careful, Steps };

// The careful loop starts a round only with this many bits at hand: a literal/length code with
// its extra bits (20) and a distance code with its extra bits (28).
constexpr unsigned CarefulBits = 48;

/* The fast loop (Loop::Fast), and the window-end and careful loops, see the overview above.
 * Returns MoreCodes when a margin runs out or the window is full, CrossingMatch with the match
 * in `crossing` when one runs past the window's end or reaches back before Oldest(), else the
 * block's result.
 *
 * The window-end loop stops exactly where the byte-wise path would flush the window: after the
 * literal or match that fills it, or with a match that runs past its end decoded but not yet
 * copied; so reads, writes and the state they see are as if the byte-wise path had decoded
 * the window's last bytes.
 *
 * Bit budget of the fast loop: a round starts after a whole-word refill, with at least 56 bits,
 * and with the entry of the next code looked up ahead. A literal run takes up to three root
 * literals (33 bits) before the next refill; after one or two of them (22 bits) a length code
 * with its extra bits (20) still fits, and the distance's entry is looked up from the bits left
 * (a refill leaves the next stream bits above the valid ones, so a lookup of up to 64 minus the
 * bits taken since the refill is sound). A refill follows before the distance unless the bits
 * at hand cover it and the next lookup, and another after it, with the next code's entry
 * looked up first, so that the table load overlaps the copy. At most two refills of at most 7
 * bytes each follow a check of the input margin, so no load passes the buffer's end.
 *
 * The careful loop refills byte by byte up to the buffer's end; the bits above the valid ones
 * may then be zeros, so it looks entries up only after a refill and decodes one literal or one
 * match per round, each only while CarefulBits are at hand. No bits past the buffer's end are
 * ever taken (a careful loop must start with no filler bits in the bit buffer).
 *
 * Bits are taken by an entry's Drop, which for a length or distance includes its extra bits;
 * the bits as they were before (`saved`) give the extra bits' value (EntryBase).
 */
struct Match {
  unsigned Length = 0;
  std::size_t Distance = 0;
};

// Puts the one or two literals of a literal entry (of a pair table, or of a code set's root,
// whose bits 8..15 are then written past the literal and overwritten later).
template <bool Pairs>
[[gnu::always_inline]] inline void PutLiterals(uint8_t*& out, Entry e) {
  if constexpr (!Pairs) {
    *out++ = static_cast<uint8_t>(e >> 16);
    return;
  }
  const auto both = static_cast<uint16_t>(((e >> 16) & 0xFFu) | (e & 0xFF00u));
  std::memcpy(out, &both, 2);
  out += 1 + ((e & PairFlag) >> 6);
}

// Capped: a distance may reach no farther than the window size, which then is below the
// longest distance DEFLATE has (a window of less than 32 KiB flushed whole at least once);
// otherwise the bytes decoded so far bound it alone.
template <Loop Kind, bool Capped, bool Pairs = false>
[[gnu::always_inline]] inline unsigned FastCodes(Stream& s, const CodeSet& lit, const CodeSet& dist, Match& crossing,
                                                 const Entry* pairs) {
  constexpr bool Careful = Kind == Loop::Careful;
  constexpr bool OneByOne = Kind != Loop::Fast;  // one literal or match per round, up to the window end
  uint64_t bitBuf = s.BitBuf;
  unsigned bitCount = s.BitCount;
  const uint8_t* in = s.In;
  uint8_t* out = s.Out;
  const uint8_t* const inEnd = s.InEnd;
  const uint8_t* const inLimit = inEnd - FastInputMargin;
  uint8_t* const winEnd = s.WinEnd;
  uint8_t* const outLimit = OneByOne ? winEnd - 1 : winEnd - (Pairs ? PairOutputMargin : FastOutputMargin);
  const Entry* const litTable = lit.Table;
  // The fast loop looks the next code up in the block's pair table where it has one.
  const Entry* const rootTable = Pairs ? pairs : litTable;
  const uint32_t litMask = Pairs ? Mask(PairWidth) : Mask(lit.Width);
  // A set without codes decodes every pattern as invalid.
  const Entry* const distTable = dist.Table != nullptr ? dist.Table : NoCodes;
  const uint32_t distMask = Mask(dist.Width);
  // How far back a match is copied here: to the window start, or once the window has been
  // flushed whole, into the previous round before it, as far as it lies there (`oldest`),
  // and when capped, no farther than the window size. A match that reaches farther, whether
  // the bytes it reaches are those of the previous round not yet copied or bytes that were
  // never decoded, goes to CopyMatch, which tells the two apart.
  const uint8_t* const oldest = s.Oldest();
  const std::size_t winSize = s.WinSize;
  unsigned result = MoreCodes;

  auto refill = [&]() __attribute__((always_inline)) {
    if constexpr (Careful) {
      for (; bitCount <= 56 && in < inEnd; bitCount += 8) bitBuf |= uint64_t{*in++} << bitCount;
    } else {
      RefillWord(bitBuf, bitCount, in);
    }
  };
  auto take = [&](Entry e) __attribute__((always_inline)) {
    bitBuf >>= EntryDrop(e);
    bitCount -= EntryDrop(e);
  };
  auto next = [&]() __attribute__((always_inline)) { return rootTable[static_cast<uint32_t>(bitBuf) & litMask]; };

  refill();
  Entry e = next();
  while (Careful ? bitCount >= CarefulBits : in <= inLimit) {
    if (out > outLimit) break;
    uint64_t saved = bitBuf;
    take(e);
    if ((e & FlagLiteral) != 0) {
      if constexpr (OneByOne) {
        *out++ = static_cast<uint8_t>(e >> 16);
        if constexpr (Careful) {
          refill();
          e = next();
        } else {
          e = next();
          refill();
        }
        continue;
      } else {
        // Two more literals may follow before the refill; a first code of another kind is
        // taken here and handled below.
        Entry following = next();
        PutLiterals<Pairs>(out, e);
        e = following;
        saved = bitBuf;
        take(e);
        if ((e & FlagLiteral) != 0) {
          following = next();
          PutLiterals<Pairs>(out, e);
          e = following;
          saved = bitBuf;
          take(e);
          if ((e & FlagLiteral) != 0) {
            following = next();
            PutLiterals<Pairs>(out, e);
            e = following;
            refill();
            continue;
          }
        }
      }
    }
    if ((e & FlagExceptional) != 0) {  // a longer code, through its sub-table, or the end
      if ((e & FlagLink) != 0) {
        e = Linked(litTable, e, bitBuf);
        saved = bitBuf;
        take(e);
        if ((e & FlagLiteral) != 0) {
          *out++ = static_cast<uint8_t>(e >> 16);
          refill();
          e = next();
          continue;
        }
      }
      if ((e & FlagExceptional) != 0) {
        result = (e & FlagEndOfBlock) != 0 ? 0 : INFL_INVALID_DATA;
        break;
      }
    }
    const unsigned length = EntryBase(e, saved);

    Entry d = distTable[static_cast<uint32_t>(bitBuf) & distMask];
    // The distance's bits (at most 21 through the root, 28 through a sub-table) and the next
    // code's lookup after it (11) must be at hand; a match right after a match has them.
    if constexpr (!Careful) {
      if (bitCount < 21 + MaxRootWidth) refill();
    }
    if ((d & FlagExceptional) != 0) {
      if ((d & FlagLink) != 0) {
        if constexpr (!Careful) {
          if (bitCount < 28 + MaxRootWidth) refill();
        }
        take(d);
        d = Linked(distTable, d, bitBuf);
      }
      if ((d & FlagInvalid) != 0) {
        result = INFL_INVALID_DATA;
        break;
      }
    }
    saved = bitBuf;
    take(d);
    const std::size_t distance = EntryBase(d, saved);
    if (distance > static_cast<std::size_t>(out - oldest) || (Capped && distance > winSize)) {
      crossing.Length = length;
      crossing.Distance = distance;
      result = CrossingMatch;
      break;
    }
    if constexpr (Careful) {
      refill();
      e = next();
    } else {
      e = next();
      refill();
    }
    if constexpr (OneByOne) {
      if (length > static_cast<std::size_t>(winEnd - out)) {
        crossing.Length = length;
        crossing.Distance = distance;
        result = CrossingMatch;
        break;
      }
    }
    // (Not with a pair table: its blocks are literals nearly all, whose loop came out slower.)
    CopyWithRoom<true, Kind == Loop::Fast && !Pairs>(out, out - distance, length, distance, EntryValue(d));
    out += length;
  }

  s.BitBuf = bitBuf;
  s.BitCount = bitCount;
  s.In = in;
  s.Out = out;
  return result;
}

/* The step loop (Loop::Steps): one literal or one match per round, each from one lookup in the
 * block's step table (StepTable.h), and no branch on which it was. In blocks where matches and
 * literals come mixed, the fast loop's test for a literal goes either way at random; here a
 * literal is a match of length 1 whose distance takes no bits, and its byte comes in a word of
 * its own instead of from the window. A pattern that is no step (a code longer than the root,
 * a match whose codes do not fit, the end of the block, an invalid code) is decoded through the
 * code sets as the fast loop does.
 *
 * Same margins as the fast loop. A round takes at most 48 bits (a length code with its extra
 * bits, 20, and a distance code with its extra bits, 28) after a refill of at least 56, and the
 * next step is looked up before the refill, at most 59 bits past the last load. */
template <bool Capped>
[[gnu::always_inline]] inline unsigned StepCodes(Stream& s, const CodeSet& lit, const CodeSet& dist,
                                                 const Step* steps, Match& crossing) {
  uint64_t bitBuf = s.BitBuf;
  unsigned bitCount = s.BitCount;
  const uint8_t* in = s.In;
  uint8_t* out = s.Out;
  const uint8_t* const inLimit = s.InEnd - FastInputMargin;
  uint8_t* const outLimit = s.WinEnd - FastOutputMargin;
  const Entry* const litTable = lit.Table;
  const Entry* const distTable = dist.Table != nullptr ? dist.Table : NoCodes;
  const uint32_t distMask = Mask(dist.Width);
  const uint8_t* const oldest = s.Oldest();  // as in the fast loop
  const std::size_t winSize = s.WinSize;
  // Where a literal's copy reads from instead of the window: its byte is put in on the way.
  static constexpr uint8_t literalSource[16] = {};
  unsigned result = MoreCodes;

  auto take = [&](Entry e) __attribute__((always_inline)) {
    bitBuf >>= EntryDrop(e);
    bitCount -= EntryDrop(e);
  };
  RefillWord(bitBuf, bitCount, in);
  Step st = steps[static_cast<uint32_t>(bitBuf) & Mask(StepWidth)];
  while (in <= inLimit && out <= outLimit) {
    unsigned length;
    uint64_t distance;
    uint64_t literal;  // all ones for a literal, else 0
    if ((st & StepNot) == 0) {
      const uint64_t saved = bitBuf;
      bitBuf >>= StepBits(st);
      bitCount -= StepBits(st);
      literal = static_cast<uint64_t>(static_cast<int64_t>(st) >> 63);
      length = StepLength(st);
      distance = StepDistance(st, saved);
    } else {
      Entry e = StepRootEntry(st);
      uint64_t saved = bitBuf;
      take(e);
      if ((e & FlagExceptional) != 0) {
        if ((e & FlagLink) != 0) {
          e = Linked(litTable, e, bitBuf);
          saved = bitBuf;
          take(e);
        }
        if ((e & FlagExceptional) != 0) {
          result = (e & FlagEndOfBlock) != 0 ? 0 : INFL_INVALID_DATA;
          break;
        }
      }
      if ((e & FlagLiteral) != 0) {
        literal = ~uint64_t{0};
        length = 1;
        distance = 0;
        st = e & 0xFF0000u;  // the byte where a step has it
      } else {
        literal = 0;
        length = EntryBase(e, saved);
        Entry d = distTable[static_cast<uint32_t>(bitBuf) & distMask];
        if ((d & FlagExceptional) != 0) {
          if ((d & FlagLink) != 0) {
            take(d);
            d = Linked(distTable, d, bitBuf);
          }
          if ((d & FlagInvalid) != 0) {
            result = INFL_INVALID_DATA;
            break;
          }
        }
        saved = bitBuf;
        take(d);
        distance = EntryBase(d, saved);
      }
    }
    // The mask is for computing with, not a condition: hidden from the compiler so that it
    // does not bring the branch back.
    asm("" : "+r"(literal));
    if (distance > static_cast<std::size_t>(out - oldest) || (Capped && distance > winSize)) {
      crossing.Length = length;
      crossing.Distance = static_cast<std::size_t>(distance);
      result = CrossingMatch;
      break;
    }
    const uint64_t byte = StepByte(st);
    st = steps[static_cast<uint32_t>(bitBuf) & Mask(StepWidth)];
    RefillWord(bitBuf, bitCount, in);
    // Longer matches and short distances copy as in the fast loop; the rest, and literals, in
    // two words.
    if ((((length > 16) | (distance < 16)) & ~literal & 1) != 0) {
      CopyWithRoom<false>(out, out - distance, length, distance);
    } else {
      const auto* const src = reinterpret_cast<const uint8_t*>(
          (reinterpret_cast<uintptr_t>(out - distance) & ~literal) | (reinterpret_cast<uintptr_t>(literalSource) & literal));
      Store64(out, (Load64(src) & ~literal) | (byte & literal));
      Store64(out + 8, Load64(src + 8));
    }
    out += length;
  }

  s.BitBuf = bitBuf;
  s.BitCount = bitCount;
  s.In = in;
  s.Out = out;
  return result;
}

// The code loops compiled for two kinds of processor: with BMI2 and AVX2, whose shifts by a
// register and bit-field extractions shorten the work per code and whose byte broadcasts make
// the patterns of short distances, and without them. Which one runs is asked of the processor
// once per block. Each loop has a function of its own for each, so that its code is laid out
// and its registers allocated apart from the other loops' (where they shared one function, a
// change to one loop moved the others' code and spilled their state now and then).
template <Loop Kind, bool Pairs>
[[gnu::always_inline]] inline unsigned RunOne(Stream& s, const CodeSet& lit, const CodeSet& dist, const Step* steps,
                                              const Entry* pairs, Match& crossing) {
  const bool capped = s.Wrapped && s.WinSize < 32768;
  if constexpr (Kind == Loop::Steps) {
    return capped ? StepCodes<true>(s, lit, dist, steps, crossing) : StepCodes<false>(s, lit, dist, steps, crossing);
  } else if constexpr (Kind == Loop::Fast) {
    return capped ? FastCodes<Loop::Fast, true, Pairs>(s, lit, dist, crossing, pairs)
                  : FastCodes<Loop::Fast, false, Pairs>(s, lit, dist, crossing, pairs);
  } else {
    return FastCodes<Kind, true>(s, lit, dist, crossing, nullptr);
  }
}

using LoopFunction = unsigned (*)(Loop, Stream&, const CodeSet&, const CodeSet&, const Step*, const Entry*, Match&);

// The code loops' speed hangs on where their code falls against the processor's 64-byte fetch
// blocks (their loops start on 32 bytes, see CMakeLists.txt): each function of them starts 32
// bytes into a 64-byte block, whatever the code linked before it. The padding lies before the
// entry and is never run.
#if defined(__x86_64__)
#define KESTRANE_LOOPS_PLACED , gnu::aligned(64), gnu::patchable_function_entry(32, 32)
#else
#define KESTRANE_LOOPS_PLACED
#endif

#define KESTRANE_LOOPS(Name, ...)                                                                              \
  template <Loop Kind, bool Pairs>                                                                             \
  [[__VA_ARGS__]] unsigned Name##One(Stream& s, const CodeSet& lit, const CodeSet& dist, const Step* steps,    \
                                      const Entry* pairs, Match& crossing) {                                  \
    return RunOne<Kind, Pairs>(s, lit, dist, steps, pairs, crossing);                                          \
  }                                                                                                            \
  unsigned Name(Loop kind, Stream& s, const CodeSet& lit, const CodeSet& dist, const Step* steps,             \
                const Entry* pairs, Match& crossing) {                                                         \
    switch (kind) {                                                                                            \
      case Loop::Steps: return Name##One<Loop::Steps, false>(s, lit, dist, steps, pairs, crossing);            \
      case Loop::Fast:                                                                                         \
        return pairs != nullptr ? Name##One<Loop::Fast, true>(s, lit, dist, steps, pairs, crossing)             \
                                : Name##One<Loop::Fast, false>(s, lit, dist, steps, pairs, crossing);           \
      case Loop::WindowEnd: return Name##One<Loop::WindowEnd, false>(s, lit, dist, steps, pairs, crossing);    \
      case Loop::Careful: break;                                                                               \
    }                                                                                                          \
    return Name##One<Loop::Careful, false>(s, lit, dist, steps, pairs, crossing);                              \
  }

KESTRANE_LOOPS(RunLoopPlain, gnu::noinline KESTRANE_LOOPS_PLACED)
#if defined(__x86_64__)
KESTRANE_LOOPS(RunLoopBmi2, gnu::noinline KESTRANE_LOOPS_PLACED, gnu::target("bmi,bmi2,avx2"))
#endif
#undef KESTRANE_LOOPS
#undef KESTRANE_LOOPS_PLACED

#ifdef KESTRANE_TEST_HOOKS
thread_local bool PlainLoops = false;
thread_local unsigned StepTables = 0;
thread_local bool StepsAlways = false;
thread_local unsigned PairTables = 0;
thread_local bool PairsAlways = false;
#endif


LoopFunction ChooseLoops() {
#ifdef KESTRANE_TEST_HOOKS
  if (PlainLoops) return RunLoopPlain;
#endif
#if defined(__x86_64__)
  if (__builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx2")) return RunLoopBmi2;
#endif
  return RunLoopPlain;
}

// Decodes one literal or match the byte-wise way: MoreCodes, or 0 at the end of the block, or
// a fault.
unsigned OneSymbol(Stream& s, const CodeSet& lit, const CodeSet& dist) {
  Entry e;
  unsigned value;
  KESTRANE_CHECK(DecodeSymbol(s, lit, e, value));
  if ((e & FlagLiteral) != 0) {
    KESTRANE_CHECK(PutByte(s, static_cast<uint8_t>(value)));
    return MoreCodes;
  }
  if ((e & FlagEndOfBlock) != 0) return 0;
  const unsigned length = value;
  KESTRANE_CHECK(DecodeSymbol(s, dist, e, value));
  KESTRANE_CHECK(CopyMatch(s, length, value));
  return MoreCodes;
}

// Decodes literal/length and distance codes up to the end of the block. The window is never
// full at the top of the loop: it is flushed as soon as it fills.
// With `steps` (the block's step table), the step loop runs where the fast loop would; with
// `pairs` (its pair table), the fast loop looks codes up there.
unsigned DecodeCodes(Stream& s, const CodeSet& lit, const CodeSet& dist, const Step* steps, const Entry* pairs) {
  if (s.Direct) s.MakeWindow();
  // The fast loops take a root of at most MaxRootWidth bits (a root is wider only when every
  // code is longer, which leaves no literal runs to speed up).
  const bool fast = lit.Table != nullptr && lit.Width <= MaxRootWidth;
  const LoopFunction loops = ChooseLoops();
  const std::ptrdiff_t margin = pairs != nullptr ? PairOutputMargin : FastOutputMargin;
  Match crossing;
  for (;;) {
    unsigned result;
    if (fast && s.InEnd - s.In >= static_cast<std::ptrdiff_t>(FastInputMargin)) {
      const Loop kind = s.WinEnd - s.Out < margin ? Loop::WindowEnd : steps != nullptr ? Loop::Steps : Loop::Fast;
      result = loops(kind, s, lit, dist, steps, pairs, crossing);
    } else if (fast && s.FillerBits == 0 &&
               static_cast<std::size_t>(s.InEnd - s.In) * 8 + s.BitCount >= CarefulBits + 8) {
      // Near the end of the input buffer, the careful loop while the buffer still holds more
      // than a whole match; after it, at least one symbol the byte-wise way.
      result = loops(Loop::Careful, s, lit, dist, nullptr, nullptr, crossing);
      if (result == MoreCodes && s.Out != s.WinEnd) result = OneSymbol(s, lit, dist);
    } else {
      result = OneSymbol(s, lit, dist);
    }
    if (result == CrossingMatch) {
      KESTRANE_CHECK(CopyMatch(s, crossing.Length, crossing.Distance));
      continue;
    }
    if (result != MoreCodes) return result;  // the end of the block, or a fault
    if (s.Out == s.WinEnd) KESTRANE_CHECK(FlushFull(s));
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
  s.GiveBack();  // so that the data lies in the input buffer in one piece

  // Long stored data goes to the write callback straight from the input buffer: a block of a
  // window or more, or one after another stored block, from an empty window on, once the reads
  // bring a window at a time (shorter reads would make the window of the last output anew at
  // each one).
  bool direct = length >= s.WinSize || s.LastBlockStored;
  while (length > 0) {
    if (s.BitCount >= 8) {  // bytes fetched ahead come first
      if (s.RealBits() < 8) return INFL_INPUT_ENDED;
      if (s.Direct) s.MakeWindow();
      const auto byte = static_cast<uint8_t>(s.BitBuf);
      s.BitBuf >>= 8;
      s.BitCount -= 8;
      --length;
      KESTRANE_CHECK(PutByte(s, byte));
      continue;
    }
    if (s.In == s.InEnd) {
      s.ReadInput();
      if (s.In == s.InEnd) return INFL_INPUT_ENDED;
      continue;
    }
    auto run = static_cast<unsigned>(s.InEnd - s.In);
    if (run > length) run = length;
    if (s.Direct && s.PiecesFull()) s.MakeWindow();
    if (s.Direct || (direct && run >= StoredDirectRun && s.Out == s.Window &&
                     s.InEnd - s.InBuf >= static_cast<std::ptrdiff_t>(s.WinSize))) {
      KESTRANE_CHECK(s.HandStored(run));
      length -= run;
      continue;
    }
    const auto room = static_cast<unsigned>(s.WinEnd - s.Out);
    if (run > room) run = room;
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
  lit.Table = FixedSets.Literal;
  lit.Width = FixedLiteralWidth;
  dist.Table = FixedSets.Distance;
  dist.Width = FixedDistanceWidth;
  return DecodeCodes(s, lit, dist, nullptr, nullptr);
}

// The result of a failed plan once the given number of table entries could be allocated, or 3.
unsigned ResultAfterTables(unsigned result, unsigned entries) {
  if (entries == 0) return result;
  void* const tables = AllocateUninitialised(std::size_t{entries} * sizeof(Entry));
  if (tables == nullptr) return INFL_BAD_BUFSIZE;  // no memory for the tables
  Release(tables);
  return result;
}

// The code lengths of a dynamic block, after its header.
struct DynamicLengths {
  unsigned Literals = 0, Distances = 0;
  // With room for the 16 lengths that a run writes whatever its count (see ReadCodeLengths);
  // no more than the block has are read.
  uint8_t Lengths[286 + 30 + 16];
};

// Reads a dynamic block's header and code lengths.
unsigned ReadCodeLengths(Stream& s, DynamicLengths& d) {
  unsigned literals, distances, lengthCodes;
  uint8_t lengthLengths[19] = {};
  unsigned lengthCounts[MaxCodeLength + 1] = {};
  if (s.InEnd - s.In >= static_cast<std::ptrdiff_t>(FastInputMargin)) {
    // The header and the code-length code's lengths (14 + 3 * 19 bits) from two word refills:
    // the first leaves room for the header and 14 lengths.
    uint64_t bitBuf = s.BitBuf;
    unsigned bitCount = s.BitCount;
    const uint8_t* in = s.In;
    RefillWord(bitBuf, bitCount, in);
    literals = 257 + static_cast<unsigned>(bitBuf & 31u);
    distances = 1 + static_cast<unsigned>((bitBuf >> 5) & 31u);
    lengthCodes = 4 + static_cast<unsigned>((bitBuf >> 10) & 15u);
    bitBuf >>= 14;
    bitCount -= 14;
    const bool valid = literals <= 286 && distances <= 30;
    for (unsigned i = 0; valid && i < lengthCodes; ++i) {
      if (i == 14) RefillWord(bitBuf, bitCount, in);
      const auto len = static_cast<unsigned>(bitBuf & 7u);
      bitBuf >>= 3;
      bitCount -= 3;
      lengthLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(len);
      ++lengthCounts[len];
    }
    s.BitBuf = bitBuf;
    s.BitCount = bitCount;
    s.In = in;
    if (!valid) return INFL_INVALID_DATA;
  } else {
    KESTRANE_CHECK(GetBits(s, 5, literals));
    literals += 257;
    KESTRANE_CHECK(GetBits(s, 5, distances));
    distances += 1;
    KESTRANE_CHECK(GetBits(s, 4, lengthCodes));
    lengthCodes += 4;
    if (literals > 286 || distances > 30) return INFL_INVALID_DATA;
    for (unsigned i = 0; i < lengthCodes; ++i) {
      unsigned len;
      KESTRANE_CHECK(GetBits(s, 3, len));
      lengthLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(len);
      ++lengthCounts[len];
    }
  }
  d.Literals = literals;
  d.Distances = distances;
  // The code-length code has codes of at most 7 bits: its root table has no sub-tables and at
  // most 2^CodeLengthWidth entries, kept here. Its symbols decode as runs of lengths, repeat
  // counts included (a code and its count take at most 7 + 7 bits).
  Entry lengthTable[1u << CodeLengthWidth];
  CodeSet lengthSet;
  {
    CodePlan plan;
    KESTRANE_CHECK(InflResultOf(PlanCodeSet(lengthLengths, 19, lengthCounts, CodeLengthWidth, plan)));
    FillCodeSet(plan, Symbols.CodeLengthRun, lengthTable, lengthSet);
  }
  const unsigned total = literals + distances;
  uint8_t* const lengths = d.Lengths;
  unsigned previous = 0, i = 0;
  // Puts one run of lengths; 1 when it runs past them. The first 16 lengths are written
  // whatever the count, so that the runs' kinds, which come in no order, take no branch.
  auto put = [&](unsigned run) -> unsigned {
    const unsigned count = RunCount(run);
    const unsigned value = RunRepeatsPrevious(run) ? previous : RunLength(run);
    previous = value;
    if (i + count > total) return INFL_INVALID_DATA;
    const uint64_t word = value * uint64_t{0x0101010101010101u};
    Store64(lengths + i, word);
    Store64(lengths + i + 8, word);
    for (unsigned k = 16; k < count; k += 8) Store64(lengths + i + k, word);
    i += count;
    return 0;
  };
  // While the input buffer holds enough, whole-word refills cover each code and its repeat
  // count.
  if (lengthSet.Table != nullptr && s.InEnd - s.In >= static_cast<std::ptrdiff_t>(FastInputMargin)) {
    const Entry* const table = lengthSet.Table;
    const uint32_t mask = Mask(lengthSet.Width);
    const uint8_t* const inLimit = s.InEnd - FastInputMargin;
    uint64_t bitBuf = s.BitBuf;
    unsigned bitCount = s.BitCount;
    const uint8_t* in = s.In;
    unsigned result = 0;
    while (i < total && in <= inLimit) {
      RefillWord(bitBuf, bitCount, in);
      // Four symbols with their counts from the at least 56 bits at hand.
      for (unsigned k = 0; k < 4 && i < total && result == 0; ++k) {
        const Entry e = table[static_cast<uint32_t>(bitBuf) & mask];
        if ((e & FlagInvalid) != 0) {
          result = INFL_INVALID_DATA;
          break;
        }
        const unsigned run = EntryBase(e, bitBuf);
        bitBuf >>= EntryDrop(e);
        bitCount -= EntryDrop(e);
        result = put(run);
      }
      if (result != 0) break;
    }
    s.BitBuf = bitBuf;
    s.BitCount = bitCount;
    s.In = in;
    KESTRANE_CHECK(result);
  }
  while (i < total) {
    Entry e;
    unsigned run;
    KESTRANE_CHECK(DecodeSymbol(s, lengthSet, e, run));
    KESTRANE_CHECK(put(run));
  }
  return 0;
}

// Builds a dynamic block's two code sets in one allocation, which `lit` owns. Both sets are
// planned first; a set is built before the next one is looked at, and an incomplete one is
// built all the same: when a plan fails, the memory for the tables that would have been built
// by then is still asked for, so that its lack gives 3 as it would have.
// `litPlan` is the literal/length set's plan, left for the caller.
unsigned BuildDynamicSets(const DynamicLengths& d, CodeSet& lit, CodeSet& dist, CodePlan& litPlan) {
  CodePlan distPlan;
  // An incomplete set is planned all the same, and its tables still count for the memory test.
  if (const PlanResult r = PlanCodeSet(d.Lengths, d.Literals, nullptr, DynamicLiteralWidth, litPlan);
      r != PlanResult::Complete)
    return r == PlanResult::Incomplete ? ResultAfterTables(InflResultOf(r), litPlan.Entries) : InflResultOf(r);
  if (const PlanResult r = PlanCodeSet(d.Lengths + d.Literals, d.Distances, nullptr, DynamicDistanceWidth, distPlan);
      r != PlanResult::Complete)
    return ResultAfterTables(InflResultOf(r), litPlan.Entries + (r == PlanResult::Incomplete ? distPlan.Entries : 0));
  if (const unsigned entries = litPlan.Entries + distPlan.Entries; entries != 0) {
    auto* const tables = static_cast<Entry*>(AllocateUninitialised(entries * sizeof(Entry)));
    if (tables == nullptr) return INFL_BAD_BUFSIZE;  // no memory for the tables
    lit.Owned = tables;
    FillCodeSet(litPlan, Symbols.Literal, tables, lit);
    FillCodeSet(distPlan, Symbols.Distance, tables + litPlan.Entries, dist);
  }
  return 0;
}

// The mean length of a block's matches, in bytes, as its length codes predict it (a code of n
// bits stands for a symbol seen 2^-n of the time, with its extra bits' values alike).
unsigned PredictedMatchLength(const DynamicLengths& d) {
  uint64_t weight = 0, bytes = 0;
  for (unsigned k = 0; 257 + k < d.Literals && k < 29; ++k) {
    const unsigned len = d.Lengths[257 + k];
    if (len == 0) continue;
    const uint64_t w = (uint64_t{1} << 15) >> len;
    weight += w;
    bytes += w * (2u * LengthBase[k] + (1u << LengthExtra[k]) - 1) / 2;
  }
  return weight == 0 ? 0 : static_cast<unsigned>(bytes / weight);
}

// Whether a dynamic block is worth its step table (see StepsAfterBlockBytes).
bool WantSteps(const Stream& s, const DynamicLengths& d) {
#ifdef KESTRANE_TEST_HOOKS
  if (StepsAlways) return true;
#endif
  return s.LastBlockBytes >= StepsAfterBlockBytes && PredictedMatchShare(d.Lengths, d.Literals) >= StepsMatchShare &&
         PredictedMatchLength(d) < StepsMatchLength;
}

// Whether a dynamic block that takes no step table is worth a pair table: a long one, as the
// one before it was.
// The share of lookups that find two literals, in percent, as the code lengths predict it (a
// code of n bits stands for a symbol seen 2^-n of the time): a literal's code followed by
// another literal's that fits in the PairWidth bits with it.
unsigned PredictedPairShare(const DynamicLengths& d, const CodePlan& litPlan) {
  // The literal/length codes of each length, from the plan's counts, less the lengths' few.
  uint32_t weight[MaxCodeLength + 1] = {}, total = 0;  // of the literals' codes of each length
  for (unsigned l = 1; l <= MaxCodeLength; ++l) {
    weight[l] = litPlan.Count[l] << (MaxCodeLength - l);
    total += weight[l];
  }
  for (unsigned i = 256; i < d.Literals; ++i) weight[d.Lengths[i]] -= (uint32_t{1} << 15) >> d.Lengths[i];
  weight[0] = 0;
  uint32_t fits[PairWidth + 1] = {};  // of the literals' codes of at most so many bits
  for (unsigned l = 1; l <= PairWidth; ++l) fits[l] = fits[l - 1] + weight[l];
  uint64_t pairs = 0;
  for (unsigned l = 1; l < PairWidth; ++l) pairs += uint64_t{weight[l]} * fits[PairWidth - l];
  return total == 0 ? 0 : static_cast<unsigned>(pairs * 100 / (uint64_t{total} * total));
}

bool WantPairs(const Stream& s, const DynamicLengths& d, const CodePlan& litPlan) {
#ifdef KESTRANE_TEST_HOOKS
  if (PairsAlways) return true;
#endif
  return s.LastBlockBytes >= PairsAfterBlockBytes && PredictedPairShare(d, litPlan) >= PairsShare;
}

// The tables of a long block, in frames of their own: a short block's decoding does not carry
// them on its stack.
[[gnu::noinline]] unsigned DecodeWithSteps(Stream& s, const CodeSet& lit, const CodeSet& dist) {
  Step steps[1u << StepWidth];
  BuildSteps(lit, dist, steps, ChooseLoops() != RunLoopPlain);
#ifdef KESTRANE_TEST_HOOKS
  ++StepTables;
#endif
  return DecodeCodes(s, lit, dist, steps, nullptr);
}

[[gnu::noinline]] unsigned DecodeWithPairs(Stream& s, const CodeSet& lit, const CodeSet& dist) {
  Entry pairs[1u << PairWidth];
  BuildPairs(lit, pairs, ChooseLoops() != RunLoopPlain);
#ifdef KESTRANE_TEST_HOOKS
  ++PairTables;
#endif
  return DecodeCodes(s, lit, dist, nullptr, pairs);
}

unsigned DynamicBlock(Stream& s) {
  DynamicLengths d;
  KESTRANE_CHECK(ReadCodeLengths(s, d));
  CodeSet lit, dist;
  CodePlan litPlan;
  KESTRANE_CHECK(BuildDynamicSets(d, lit, dist, litPlan));
  // The step table pays for its building in a long block where matches are common; blocks
  // come about as long as the one before them.
  if (lit.Table != nullptr && lit.Width <= StepWidth && WantSteps(s, d)) return DecodeWithSteps(s, lit, dist);
  if (lit.Table != nullptr && lit.Width <= MaxRootWidth && WantPairs(s, d, litPlan)) return DecodeWithPairs(s, lit, dist);
  return DecodeCodes(s, lit, dist, nullptr, nullptr);
}

}  // namespace

#ifdef KESTRANE_TEST_HOOKS
void UsePlainLoops(bool plain) noexcept { PlainLoops = plain; }
unsigned StepTablesBuilt() noexcept { return StepTables; }
void UseStepsAlways(bool always) noexcept { StepsAlways = always; }
unsigned PairTablesBuilt() noexcept { return PairTables; }
void UsePairsAlways(bool always) noexcept { PairsAlways = always; }
#endif

unsigned DecodeBlocks(Stream& s) noexcept {
  unsigned final;
  do {
    if (s.AtBlock != nullptr) KESTRANE_CHECK(s.AtBlock(s));
    const uint64_t start = s.Position();
    unsigned type;
    KESTRANE_CHECK(GetBits(s, 1, final));
    KESTRANE_CHECK(GetBits(s, 2, type));
    switch (type) {
      case 0: KESTRANE_CHECK(StoredBlock(s)); break;
      case 1: KESTRANE_CHECK(FixedBlock(s)); break;
      case 2: KESTRANE_CHECK(DynamicBlock(s)); break;
      default: return INFL_INVALID_BLOCK;
    }
    s.LastBlockBytes = s.Position() - start;
    s.LastBlockStored = type == 0;
  } while (final == 0);
  return 0;
}

}  // namespace kestrane
