#include "repair/CrcSyndrome.h"

#include <algorithm>

namespace quillet::repair {

namespace {

constexpr uint32_t kPoly = 0xEDB88320u;

// One zero bit through the reflected register, and its inverse (the polynomial's top bit is set,
// so the bit shifted out can be read back from bit 31).
constexpr uint32_t Step(uint32_t r) { return (r & 1u) ? (r >> 1) ^ kPoly : r >> 1; }
constexpr uint32_t StepBack(uint32_t s) { return (s & 0x80000000u) ? ((s ^ kPoly) << 1) | 1u : s << 1; }

}  // namespace

// A single set bit with u bits after it (counting itself) leaves Step^u(1) in a register that
// started at 0, and the register is all the final CRC's difference is: the preset and the final
// inversion cancel between the two messages.
CrcSyndromeSolver::CrcSyndromeSolver() {
  baby_.reserve(kBaby);
  uint32_t r = 1;
  for (uint32_t j = 0; j < kBaby; ++j) {
    baby_.emplace_back(r, j);
    r = Step(r);
  }
  std::sort(baby_.begin(), baby_.end());
  for (int k = 0; k < 32; ++k) {
    uint32_t v = 1u << k;
    for (uint32_t j = 0; j < kBaby; ++j) v = StepBack(v);
    giantBack_[static_cast<std::size_t>(k)] = v;
  }
}

std::optional<uint64_t> CrcSyndromeSolver::MessageBit(uint32_t syndrome, uint64_t bits) const {
  if (syndrome == 0 || bits == 0) return std::nullopt;
  uint32_t v = syndrome;
  for (uint64_t a = 0; a * kBaby <= bits; ++a) {
    auto it = std::lower_bound(baby_.begin(), baby_.end(), std::make_pair(v, uint32_t{0}));
    if (it != baby_.end() && it->first == v) {
      const uint64_t u = a * kBaby + it->second;
      if (u >= 1 && u <= bits) return bits - u;
      return std::nullopt;
    }
    uint32_t next = 0;
    for (int k = 0; k < 32; ++k)
      if (v & (1u << k)) next ^= giantBack_[static_cast<std::size_t>(k)];
    v = next;
  }
  return std::nullopt;
}

}  // namespace quillet::repair
