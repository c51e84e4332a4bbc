// Decoding tables for one Huffman code set (RFC 1951 section 3.2.2).
#pragma once
#include <cstdint>

namespace kestrane {

// A packed table entry, 32 bits:
//   bits  0..7   Bits   stream bits this entry accounts for at its level; a link: the root width;
//                       an invalid entry: the width of the table that holds it
//   bits  8..15  Op     0..13  length or distance base with that many extra bits
//                       14     a length or distance with its extra bits: Value is the whole
//                              length or distance, Bits counts the code and the extra bits
//                       15     end of block
//                       16     literal (or code-length symbol)
//                       17..32 link to a sub-table of width Op - 16
//                       99     invalid: no symbol has this code
//   bits 16..31  Value  the literal byte or code-length symbol, the base length or distance,
//                       or for a link the index of the sub-table in the set's entry array
using Entry = uint32_t;

constexpr unsigned MaxExtraBits = 13;
constexpr unsigned OpFull = 14;
constexpr unsigned OpEndOfBlock = 15;
constexpr unsigned OpLiteral = 16;
constexpr unsigned OpLinkBase = 16;
constexpr unsigned OpInvalid = 99;

constexpr unsigned EntryBits(Entry e) { return e & 0xFFu; }
constexpr unsigned EntryOp(Entry e) { return (e >> 8) & 0xFFu; }
constexpr unsigned EntryValue(Entry e) { return e >> 16; }
constexpr Entry MakeEntry(unsigned op, unsigned bits, unsigned value) {
  return static_cast<Entry>(value << 16 | op << 8 | bits);
}

constexpr unsigned MaxCodeLength = 15;
constexpr unsigned MaxSymbols = 288;

// The tables of one code set: a root table of 2^Width entries at Table, its sub-tables after
// it. Table is null (and Width 0) for a set without codes; decoding any symbol from such a set
// is invalid data. Owned is the allocation the set frees (null when the tables live in memory
// that another set or the caller owns).
struct CodeSet {
  Entry* Table = nullptr;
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
  uint16_t Sorted[MaxSymbols + 1];         // the symbols with a code, by length then symbol
                                           // (and a slot for the others while sorting)
};

// Plans the tables of n symbols (n <= MaxSymbols) with the given code lengths (0..15).
// `counts`, when given, holds the number of symbols of each length 0..15 (the caller may know
// them already); otherwise they are counted here. `width` is the requested root width, clamped
// to the shortest and longest code length. Result: 0; 1 incomplete set whose longest code is
// longer than one bit (the tables are planned all the same); 2 over-subscribed. A set without
// codes gives 0 with no entries.
unsigned PlanCodeSet(const uint8_t* lengths, unsigned n, const unsigned* counts, unsigned width,
                     CodePlan& plan) noexcept;

// Writes the planned tables into `table` (plan.Entries entries) and points the set at them
// (the set does not own them). symbols[k] is symbol k's entry without its Bits: a literal
// (OpLiteral, the byte or the code-length symbol), the end of block, an invalid symbol, or a
// length or distance base with the count of its extra bits as Op. In the root table, where the
// code and its extra bits fit in the root's width, a length or distance comes once for every
// value of the extra bits instead, as OpFull with the sum (also when it has no extra bits).
void FillCodeSet(const CodePlan& plan, const Entry* symbols, Entry* table, CodeSet& set) noexcept;

// Plans, allocates and fills the tables of one code set, which then owns them. Result as
// PlanCodeSet's, or 3 when no memory could be had for the tables (nothing left allocated).
unsigned BuildCodeSet(const uint8_t* lengths, unsigned n, const Entry* symbols, unsigned width,
                      CodeSet& set) noexcept;

}  // namespace kestrane
