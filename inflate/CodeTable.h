// Decoding tables for one Huffman code set (RFC 1951 section 3.2.2).
#pragma once
#include <cstdint>

#include "kestrane.h"

namespace kestrane {

// A packed table entry, 32 bits, laid out so that the fast loop needs one test for the common
// kinds and no lookup beyond the entry itself:
//   bits  0..5   Drop   stream bits this entry takes at its level: the code, and for a length
//                       or distance also its extra bits; a link: the root width; an invalid
//                       entry: its code's length, or for a pattern without a code the width of
//                       the table that holds it (at most 28, so that the entry's low 6 bits
//                       are a shift count as they stand; bits 6 and 7 are 0)
//   bits  8..11  Code   a length's or distance's code bits at this level: its extra bits are
//                       bits Code..Drop-1 of the bits the entry was looked up with; a link: the
//                       width of its sub-table
//   bit  12      Invalid     no symbol has this code, or the symbol stands for nothing
//   bit  13      EndOfBlock
//   bit  14      Link        to a sub-table
//   bit  15      Exceptional one of the three above: none of them comes in a block's bulk
//   bits 16..30  Value  the literal byte or code-length symbol, the base length or distance, or
//                       for a link the index of the sub-table in the set's entry array
//   bit  31      Literal     (or code-length symbol): a sign test finds it
// An entry of neither Literal nor Exceptional is a length or distance.
using Entry = uint32_t;

constexpr Entry FlagInvalid = 0x1000;
constexpr Entry FlagEndOfBlock = 0x2000;
constexpr Entry FlagLink = 0x4000;
constexpr Entry FlagExceptional = 0x8000;
constexpr Entry FlagLiteral = 0x80000000u;

constexpr unsigned EntryDrop(Entry e) { return e & 0x3Fu; }
constexpr unsigned EntryCode(Entry e) { return (e >> 8) & 0xFu; }
constexpr unsigned EntryValue(Entry e) { return (e >> 16) & 0x7FFFu; }

// Symbol entries as the alphabets give them, before their codes are known (FillCodeSet adds a
// code's length to Drop and Code).
constexpr Entry LiteralSymbol(unsigned value) { return FlagLiteral | value << 16; }
constexpr Entry EndOfBlockSymbol() { return FlagExceptional | FlagEndOfBlock; }
constexpr Entry InvalidSymbol() { return FlagExceptional | FlagInvalid; }
constexpr Entry BaseSymbol(unsigned base, unsigned extraBits) { return base << 16 | extraBits; }
// The entry of `symbol` (from the entries above) under a code of `length` bits at its level.
constexpr Entry Coded(Entry symbol, unsigned length) { return symbol + (length | length << 8); }
// A pattern that no code covers, in a table of `width` bits.
constexpr Entry NoCode(unsigned width) { return FlagExceptional | FlagInvalid | width; }
constexpr Entry LinkTo(unsigned index, unsigned subWidth, unsigned root) {
  return FlagExceptional | FlagLink | index << 16 | subWidth << 8 | root;
}

// The length or distance of a length/distance entry, from the bits it was looked up with. Its
// bits 12..15 are 0, so that bits 8..13 are its Code; both shift counts come straight from the
// entry.
constexpr unsigned EntryBase(Entry e, uint64_t bits) {
  return (e >> 16) + static_cast<unsigned>((bits & ~(~uint64_t{0} << (e & 63))) >> ((e >> 8) & 63));
}

// The table of a code set without codes, for the loops that look entries up without a test:
// every pattern is invalid (its root is 0 bits wide).
inline constexpr Entry NoCodes[1] = {NoCode(0)};

constexpr unsigned MaxCodeLength = 15;
constexpr unsigned MaxSymbols = 288;

// The tables of one code set: a root table of 2^Width entries at Table, its sub-tables after
// it. Table is null (and Width 0) for a set without codes; decoding any symbol from such a set
// is invalid data. Owned is the allocation the set frees (null when the tables live in memory
// that another set or the caller owns).
struct CodeSet {
  const Entry* Table = nullptr;
  unsigned Width = 0;
  Entry* Owned = nullptr;

  CodeSet() = default;
  CodeSet(const CodeSet&) = delete;
  CodeSet& operator=(const CodeSet&) = delete;
  ~CodeSet() { Free(); }
  void Free() noexcept;
};

// The shape of a code set's tables, worked out from its code lengths before any memory is
// taken for them.
struct CodePlan {
  const uint8_t* Lengths = nullptr;
  unsigned Count[MaxCodeLength + 1] = {};  // codes of each length (Count[0] is 0)
  unsigned Start[MaxCodeLength + 2] = {};  // where each length's symbols begin in Sorted
  unsigned Root = 0;                       // clamped root width; 0 for a set without codes
  unsigned Longest = 0;
  bool Incomplete = false;
  unsigned Entries = 0;                    // entries of the root and its sub-tables
  uint16_t Sorted[MaxSymbols];             // the symbols with a code, by length then symbol
};

// How the code lengths of a set plan out.
enum class PlanResult : uint8_t {
  Complete,        // every pattern used, or no codes at all, or one code of one bit
  Incomplete,      // patterns left over and a code longer than one bit (planned all the same)
  OverSubscribed,  // more codes than patterns: nothing planned
};

// The library's result for a plan: the one place where a plan becomes an INFL_ code. An
// incomplete set is invalid data, an over-subscribed one an invalid block.
constexpr unsigned InflResultOf(PlanResult result) {
  switch (result) {
    case PlanResult::Complete: return INFL_OK;
    case PlanResult::Incomplete: return INFL_INVALID_DATA;
    case PlanResult::OverSubscribed: return INFL_INVALID_BLOCK;
  }
  return INFL_INVALID_BLOCK;
}

// Plans the tables of n symbols (n <= MaxSymbols) with the given code lengths (0..15).
// The symbols of each length are counted here as they are sorted; `counts`, when given, holds
// those numbers as the caller knows them already (index 0..15), and lengths without symbols
// are then not looked for. `width` is the requested root width, clamped
// to the shortest and longest code length. A set without codes is Complete with no entries.
PlanResult PlanCodeSet(const uint8_t* lengths, unsigned n, const unsigned* counts, unsigned width,
                     CodePlan& plan) noexcept;

// Writes the planned tables into `table` (plan.Entries entries) and points the set at them
// (the set does not own them). symbols[k] is symbol k's entry before its code is known: a
// literal or code-length symbol, the end of block, an invalid symbol, or a length or distance
// base with the count of its extra bits (see BaseSymbol).
void FillCodeSet(const CodePlan& plan, const Entry* symbols, Entry* table, CodeSet& set) noexcept;

/* The pair table of a dynamic block: the literal/length root looked up with PairWidth bits, where
 * a literal whose code leaves room for a second literal's code within those bits gives both:
 *   bits  0..5   Drop   both codes' bits
 *   bit   6      PairFlag
 *   bits  8..15  the second literal
 *   bits 16..23  the first literal
 *   bit  31      Literal
 * Every other pattern holds the root's entry (whose links lead into the code set's tables). */
constexpr unsigned PairWidth = 11;
constexpr Entry PairFlag = 0x40;

// Fills the 2^PairWidth entries at `pairs` from a literal/length set with a root of at most
// PairWidth bits; with `avx2`, eight entries at a time (where the processor has AVX2).
void BuildPairs(const CodeSet& lit, Entry* pairs, bool avx2) noexcept;

}  // namespace kestrane
