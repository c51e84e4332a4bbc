// The marked decoding of a piece and the search for a block start (see Split.h). The code sets
// are planned and filled as the decoder does it, so that a code it refuses is refused here
// too; where this decoding is unsure it refuses more, which costs only the decoding in order.
#include <algorithm>
#include <cstring>

#include "Alphabet.h"
#include "Split.h"
#include "Words.h"

namespace kestrane {
namespace {


inline uint64_t Mask(unsigned n) { return (uint64_t{1} << n) - 1; }

// Bits of the data in memory, as the decoder's bit buffer holds them; past the data's end
// zero bits, which a caller notices through Bit().
struct Bits {
  const uint8_t* Data;
  uint64_t Size;
  uint64_t Pos = 0;  // next byte to load
  uint64_t Buf = 0;
  unsigned Count = 0;

  void Seek(uint64_t bit) {
    Pos = bit / 8;
    Buf = 0;
    Count = 0;
    Refill();
    Take(static_cast<unsigned>(bit % 8));
  }
  // At least 56 bits at hand afterwards.
  [[gnu::always_inline]] void Refill() {
    if (Pos + 8 <= Size) {
      Buf |= Load64(Data + Pos) << Count;
      Pos += (Count ^ 63) >> 3;
      Count |= 56;
      return;
    }
    while (Count < 56) {
      Buf |= uint64_t{Pos < Size ? Data[Pos] : uint8_t{0}} << Count;
      ++Pos;
      Count += 8;
    }
  }
  unsigned Take(unsigned n) {
    const auto v = static_cast<unsigned>(Buf & Mask(n));
    Buf >>= n;
    Count -= n;
    return v;
  }
  uint64_t Bit() const { return Pos * 8 - Count; }
  bool Past() const { return Pos > Size + 8; }
};

struct Codes {
  const Entry* Lit = NoCodes;
  unsigned LitWidth = 0;
  const Entry* Dist = NoCodes;
  unsigned DistWidth = 0;
};

// One symbol with its extra bits; the caller makes sure of 28 bits at hand.
[[gnu::always_inline]] inline bool Decode(Bits& r, const Entry* table, unsigned width, Entry& e, unsigned& value) {
  e = table[r.Buf & Mask(width)];
  unsigned skip = 0;
  if ((e & FlagLink) != 0) {
    e = table[EntryValue(e) + ((r.Buf >> width) & Mask(EntryCode(e)))];
    skip = width;
  }
  if ((e & FlagInvalid) != 0) return false;
  value = (e & (FlagLiteral | FlagExceptional)) != 0 ? EntryValue(e) : EntryBase(e, r.Buf >> skip);
  const unsigned bits = skip + EntryDrop(e);
  r.Buf >>= bits;
  r.Count -= bits;
  return true;
}

struct FixedCodes {
  Entry Literal[1u << 9];
  Entry Distance[1u << 5];
  FixedCodes() {
    uint8_t lengths[288];
    for (unsigned i = 0; i < 288; ++i) lengths[i] = static_cast<uint8_t>(i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8);
    CodePlan plan;
    CodeSet set;
    PlanCodeSet(lengths, 288, nullptr, 9, plan);
    FillCodeSet(plan, Symbols.Literal, Literal, set);
    std::memset(lengths, 5, 32);
    CodePlan distPlan;
    PlanCodeSet(lengths, 32, nullptr, 5, distPlan);
    FillCodeSet(distPlan, Symbols.Distance, Distance, set);
  }
};

const FixedCodes& Fixed() {
  static const FixedCodes codes;
  return codes;
}

// A dynamic block's header after its type bits; false on anything the decoder refuses, and
// on codes it would take but no encoder writes (an incomplete code-length code, no end of
// block).
bool ReadDynamic(Bits& r, std::vector<Entry>& tables, Codes& codes) {
  r.Refill();
  const unsigned literals = r.Take(5) + 257;
  const unsigned distances = r.Take(5) + 1;
  const unsigned lengthCodes = r.Take(4) + 4;
  if (literals > 286 || distances > 30) return false;
  uint8_t lengthLengths[19] = {};
  for (unsigned i = 0; i < lengthCodes; ++i) {
    if (r.Count < 3) r.Refill();
    lengthLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(r.Take(3));
  }
  Entry lengthTable[1u << 7];
  CodeSet lengthSet;
  {
    CodePlan plan;
    if (PlanCodeSet(lengthLengths, 19, nullptr, 7, plan) != PlanResult::Complete || plan.Entries == 0) return false;
    FillCodeSet(plan, Symbols.CodeLength, lengthTable, lengthSet);
  }
  const unsigned total = literals + distances;
  uint8_t lengths[286 + 30];
  unsigned previous = 0, i = 0;
  while (i < total) {
    r.Refill();
    if (r.Past()) return false;
    Entry e;
    unsigned symbol;
    if (!Decode(r, lengthSet.Table, lengthSet.Width, e, symbol)) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      previous = symbol;
      continue;
    }
    unsigned repeat, value = 0;
    if (symbol == 16) {
      repeat = 3 + r.Take(2);
      value = previous;
    } else {
      repeat = symbol == 17 ? 3 + r.Take(3) : 11 + r.Take(7);
      previous = 0;
    }
    if (i + repeat > total) return false;
    std::memset(lengths + i, static_cast<int>(value), repeat);
    i += repeat;
  }
  if (lengths[256] == 0) return false;
  CodePlan litPlan, distPlan;
  if (PlanCodeSet(lengths, literals, nullptr, 11, litPlan) != PlanResult::Complete) return false;
  if (PlanCodeSet(lengths + literals, distances, nullptr, 8, distPlan) != PlanResult::Complete) return false;
  tables.resize(std::size_t{litPlan.Entries} + distPlan.Entries + 1);
  CodeSet lit, dist;
  FillCodeSet(litPlan, Symbols.Literal, tables.data(), lit);
  codes.Lit = lit.Table;
  codes.LitWidth = lit.Width;
  if (distPlan.Entries != 0) {
    FillCodeSet(distPlan, Symbols.Distance, tables.data() + litPlan.Entries, dist);
    codes.Dist = dist.Table;
    codes.DistWidth = dist.Width;
  } else {
    codes.Dist = NoCodes;
    codes.DistWidth = 0;
  }
  return true;
}

// Room for `more` symbols after Count, within `limit`.
inline bool Room(MarkedRun& run, std::size_t more, std::size_t limit) {
  if (run.Count + more <= run.Out.size()) return true;
  std::size_t grown = std::max(run.Out.size() * 2, run.Count + more);
  if (run.Count + more > limit) return false;
  run.Out.resize(std::min(grown, limit));
  return true;
}

// Room after the output for the word copies of a match.
constexpr std::size_t CopySlack = 258 + 16;

[[gnu::always_inline]] inline bool DecodeCodes(Bits& bits, const Codes& c, MarkedRun& run, std::size_t limit) {
  Bits r = bits;  // a copy of its own, which stays in registers
  struct Back {
    Bits& To;
    const Bits& From;
    ~Back() { To = From; }
  } back{bits, r};
  const Entry* const lit = c.Lit;
  const uint64_t litMask = Mask(c.LitWidth);
  for (;;) {
    if (!Room(run, CopySlack, limit)) return false;
    uint16_t* const out = run.Out.data();
    std::size_t n = run.Count;
    const std::size_t room = run.Out.size() - CopySlack;
    bool done = false;
    while (n <= room) {
      if (r.Count < 48) {
        r.Refill();
        if (r.Past()) return false;
      }
      Entry e = lit[r.Buf & litMask];
      if ((e & FlagLiteral) != 0) {  // a literal is never a link nor invalid
        out[n++] = static_cast<uint16_t>(EntryValue(e));
        r.Buf >>= EntryDrop(e);
        r.Count -= EntryDrop(e);
        continue;
      }
      unsigned value;
      if (!Decode(r, lit, c.LitWidth, e, value)) return false;
      if ((e & FlagLiteral) != 0) {
        out[n++] = static_cast<uint16_t>(value);
        continue;
      }
      if ((e & FlagEndOfBlock) != 0) {
        done = true;
        break;
      }
      const unsigned length = value;
      if (!Decode(r, c.Dist, c.DistWidth, e, value)) return false;
      const uint16_t* src = out + n - value;  // the markers in front cover any distance
      uint16_t* dst = out + n;
      if (value >= 8) {
        // Eight symbols a copy, each written before it is read again.
        for (unsigned k = 0; k < length; k += 8) std::memcpy(dst + k, src + k, 16);
      } else {
        // A short period: its first repeats one by one, up to a whole number of periods of at
        // least eight symbols, and from there eight a copy at that distance (runs of one value,
        // common in filtered rows, would take a step a symbol).
        const unsigned period = (8 + value - 1) / value * value;
        const unsigned first = std::min(length, period);
        for (unsigned k = 0; k < first; ++k) dst[k] = src[k];
        for (unsigned k = first; k < length; k += 8) std::memcpy(dst + k, dst + k - period, 16);
      }
      n += length;
    }
    run.Count = n;
    if (done) return true;
  }
}

bool StoredBlock(Bits& r, const uint8_t* data, uint64_t size, MarkedRun& run, std::size_t limit) {
  r.Take(static_cast<unsigned>(r.Bit() % 8));
  r.Refill();
  const unsigned length = r.Take(16);
  const unsigned check = r.Take(16);
  if (check != (~length & 0xFFFFu)) return false;
  const uint64_t at = r.Bit() / 8;
  if (at > size || size - at < length) return false;
  if (!Room(run, length + CopySlack, limit)) return false;
  std::copy(data + at, data + at + length, run.Out.data() + run.Count);
  run.Count += length;
  r.Seek((at + length) * 8);
  return true;
}

}  // namespace

namespace {

// The decoding, compiled twice: with BMI2, whose shifts by a register and bit-field
// extractions shorten the work per symbol, and without.
[[gnu::always_inline]] inline void DecodeMarkedBody(const uint8_t* data, uint64_t size, uint64_t startBit,
                                                    uint64_t stopBit, std::size_t cap, MarkedRun& run) {
  if (run.Out.size() < HistoryBytes) {
    // Room enough for most pieces' marked output at once: the allocator clears nothing, so that
    // only the pages written are ever taken.
    run.Out.resize(HistoryBytes + std::min<std::size_t>(cap, std::size_t{4} << 20));
    for (unsigned k = 0; k < HistoryBytes; ++k) run.Out[k] = static_cast<uint16_t>(MarkerBase + k);
  }
  run.Count = HistoryBytes;
  run.LastBit = startBit;
  run.LastCount = run.Count;
  run.End = Ending::Fault;
  // Room for a block's output past the cap, beyond which the data is taken for garbage.
  const std::size_t limit = HistoryBytes + cap + (std::size_t{1} << 22);
  Bits r{data, size};
  r.Seek(startBit);
  std::size_t scanned = HistoryBytes, lastMarker = HistoryBytes - 1;
  const Codes fixed{Fixed().Literal, 9, Fixed().Distance, 5};
  bool previousStored = true;  // not known before the first block
  for (;;) {
    const uint64_t bit = r.Bit();
    if (bit > size * 8) return;
    run.LastBit = bit;
    run.LastCount = run.Count;
    run.LastStored = previousStored;
    if (bit >= stopBit) {
      run.End = Ending::Stopped;
      return;
    }
    const std::size_t low = std::max(scanned, run.Count - HistoryBytes);
    for (std::size_t i = run.Count; i > low;) {
      if (run.Out[--i] >= MarkerBase) {
        lastMarker = i;
        break;
      }
    }
    scanned = run.Count;
    if (run.Count - lastMarker > HistoryBytes) {
      run.End = Ending::Clean;
      return;
    }
    if (run.Count - HistoryBytes > cap) {
      run.End = Ending::Full;
      return;
    }
    r.Refill();
    if (r.Take(1) != 0) {
      run.End = Ending::Final;
      return;
    }
    bool good = false;
    const unsigned type = r.Take(2);
    switch (type) {
      case 0: {
        // Stored data that the decoding in order may hand on straight from its input, in runs
        // of its own (a window's worth, or after another stored block): from here on it
        // decodes everything itself.
        const uint64_t at = (r.Bit() + 7) / 8;
        if (at + 2 > size) return;
        if (previousStored || (data[at] | unsigned{data[at + 1]} << 8) >= HistoryBytes) {
          run.End = Ending::Final;
          return;
        }
        good = StoredBlock(r, data, size, run, limit);
        break;
      }
      case 1: good = DecodeCodes(r, fixed, run, limit); break;
      case 2: {
        Codes c;
        good = ReadDynamic(r, run.Tables, c) && DecodeCodes(r, c, run, limit);
        break;
      }
      default: break;
    }
    if (!good) return;
    previousStored = type == 0;
  }
}

void DecodeMarkedPlain(const uint8_t* data, uint64_t size, uint64_t startBit, uint64_t stopBit, std::size_t cap,
                       MarkedRun& run) {
  DecodeMarkedBody(data, size, startBit, stopBit, cap, run);
}

#if defined(__x86_64__)
[[gnu::target("bmi,bmi2")]] void DecodeMarkedBmi2(const uint8_t* data, uint64_t size, uint64_t startBit,
                                                   uint64_t stopBit, std::size_t cap, MarkedRun& run) {
  DecodeMarkedBody(data, size, startBit, stopBit, cap, run);
}
#endif

}  // namespace

void DecodeMarked(const uint8_t* data, uint64_t size, uint64_t startBit, uint64_t stopBit, std::size_t cap,
                  MarkedRun& run) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("bmi2")) return DecodeMarkedBmi2(data, size, startBit, stopBit, cap, run);
#endif
  DecodeMarkedPlain(data, size, startBit, stopBit, cap, run);
}

uint64_t FindDynamicHeader(const uint8_t* data, uint64_t size, uint64_t fromBit, uint64_t toBit,
                           std::vector<Entry>& tables) {
  // A header needs 17 + 57 bits: the word loads stay inside the data.
  if (size < 24) return UINT64_MAX;
  toBit = std::min(toBit, (size - 24) * 8);
  for (uint64_t b = fromBit; b < toBit; ++b) {
    const uint64_t w = Load64(data + b / 8) >> (b % 8);
    if ((w & 7) != 4) continue;  // not final, dynamic
    if (((w >> 3) & 31) > 29 || ((w >> 8) & 31) > 29) continue;
    const unsigned lengthCodes = static_cast<unsigned>((w >> 13) & 15) + 4;
    const uint64_t at = b + 17;
    const uint64_t lengths = Load64(data + at / 8) >> (at % 8);
    unsigned kraft = 0;
    for (unsigned i = 0; i < lengthCodes; ++i) {
      const unsigned len = static_cast<unsigned>(lengths >> (3 * i)) & 7;
      if (len != 0) kraft += 128u >> len;
    }
    if (kraft != 128) continue;
    Bits r{data, size};
    r.Seek(b + 3);
    Codes c;
    if (ReadDynamic(r, tables, c)) return b;
  }
  return UINT64_MAX;
}

}  // namespace kestrane
