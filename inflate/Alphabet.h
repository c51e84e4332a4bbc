// The three alphabets of DEFLATE (RFC 1951, 3.2.5 and 3.2.7): the bases and extra bits of the
// length and distance symbols, the order of the code length code's lengths, and the entries of
// every symbol before its code is known, as FillCodeSet takes them.
#pragma once
#include <cstdint>

#include "CodeTable.h"

namespace kestrane {

// Symbols 257..285 of the literal/length code; 286 and 287 stand for nothing.
inline constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint16_t DistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                              33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
inline constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A code-length symbol as the run of code lengths it stands for: decoded as a length base with
// its extra bits (EntryBase), its value is the run's count in bits 0..7, the length it repeats
// in bits 8..12, and in bit 13 whether it repeats the previous length instead. So every symbol
// is one store of a run, without a branch on its kind.
constexpr unsigned RunCount(unsigned run) { return run & 0xFFu; }
constexpr unsigned RunLength(unsigned run) { return (run >> 8) & 0x1Fu; }
constexpr bool RunRepeatsPrevious(unsigned run) { return (run >> 13) != 0; }

struct SymbolEntries {
  Entry Literal[288];  // literals, the end of block, lengths (286 and 287 stand for nothing)
  Entry Distance[32];  // 30 and 31 only in the fixed code, standing for nothing
  Entry CodeLength[19];
  Entry CodeLengthRun[19];  // the same symbols as runs (see RunCount)
  constexpr SymbolEntries() : Literal(), Distance(), CodeLength(), CodeLengthRun() {
    for (unsigned i = 0; i < 256; ++i) Literal[i] = LiteralSymbol(i);
    Literal[256] = EndOfBlockSymbol();
    for (unsigned k = 0; k < 29; ++k) Literal[257 + k] = BaseSymbol(LengthBase[k], LengthExtra[k]);
    Literal[286] = Literal[287] = InvalidSymbol();
    for (unsigned k = 0; k < 30; ++k) Distance[k] = BaseSymbol(DistanceBase[k], DistanceExtra[k]);
    Distance[30] = Distance[31] = InvalidSymbol();
    for (unsigned i = 0; i < 19; ++i) CodeLength[i] = LiteralSymbol(i);
    for (unsigned i = 0; i < 16; ++i) CodeLengthRun[i] = BaseSymbol(1 | i << 8, 0);
    CodeLengthRun[16] = BaseSymbol(3 | 1u << 13, 2);
    CodeLengthRun[17] = BaseSymbol(3, 3);
    CodeLengthRun[18] = BaseSymbol(11, 7);
  }
};
inline constexpr SymbolEntries Symbols;

}  // namespace kestrane
