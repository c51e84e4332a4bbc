// Dynamic block headers for hand-made streams: the code-length code and the lengths sent with it.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "BitWriter.h"

namespace kestrane::test {

constexpr unsigned ClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One symbol of the code-length code with its repeat bits.
struct ClOp {
  unsigned Symbol;
  unsigned Extra = 0;
  unsigned ExtraBits = 0;
};

// A dynamic block header. The code-length code gives each of the 16 symbols in `clSymbols`
// (ascending) a 4-bit code, so its code is its index there; `ops` are then sent with it.
inline void DynamicHeader(BitWriter& w, bool final, unsigned literals, unsigned distances,
                   const std::vector<unsigned>& clSymbols, const std::vector<ClOp>& ops) {
  w.Bits(final, 1)                // BFINAL
      .Bits(2, 2)                 // BTYPE: dynamic
      .Bits(literals - 257, 5)    // HLIT
      .Bits(distances - 1, 5)     // HDIST
      .Bits(19 - 4, 4);           // HCLEN: all 19 code-length code lengths follow
  for (unsigned symbol : ClOrder) {
    bool listed = false;
    for (unsigned s : clSymbols) listed |= s == symbol;
    w.Bits(listed ? 4 : 0, 3);    // code length of this code-length symbol
  }
  for (const ClOp& op : ops) {
    unsigned index = 0;
    while (clSymbols[index] != op.Symbol) ++index;
    w.Code(index, 4).Bits(op.Extra, op.ExtraBits);  // code-length symbol, repeat bits
  }
}

inline const std::vector<unsigned> PlainLengths = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Every length of `lit` and `dist` sent as itself.
inline void DynamicHeader(BitWriter& w, bool final, const std::vector<uint8_t>& lit, const std::vector<uint8_t>& dist) {
  std::vector<ClOp> ops;
  for (uint8_t l : lit) ops.push_back({l});
  for (uint8_t l : dist) ops.push_back({l});
  DynamicHeader(w, final, static_cast<unsigned>(lit.size()), static_cast<unsigned>(dist.size()), PlainLengths, ops);
}

inline std::vector<uint8_t> Lengths(std::size_t n, std::initializer_list<std::pair<unsigned, uint8_t>> set) {
  std::vector<uint8_t> l(n, 0);
  for (auto [symbol, length] : set) l[symbol] = length;
  return l;
}

}  // namespace kestrane::test
