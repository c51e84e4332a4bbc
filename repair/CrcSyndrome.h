// One flipped bit located from a CRC-32 syndrome. CRC-32 is linear over GF(2): flipping message
// bit i changes the final CRC by a value that depends only on how many bits follow bit i, so the
// syndrome (computed XOR stored) names the position through a discrete logarithm, which a
// baby-step giant-step table solves in about sqrt(positions) steps, whatever the data.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillet::repair {

class CrcSyndromeSolver {
 public:
  CrcSyndromeSolver();
  // For a message of `bits` bits (the chunk's type and data) whose CRC differs from the stored
  // value by `syndrome`: the index of the one message bit whose flip explains it, counted from
  // the first bit in CRC order (byte 0 bit 0, byte 0 bit 1, ...), or none.
  std::optional<uint64_t> MessageBit(uint32_t syndrome, uint64_t bits) const;

 private:
  static constexpr uint32_t kBaby = 4096;
  std::vector<std::pair<uint32_t, uint32_t>> baby_;  // (register after j steps from 1, j), sorted
  std::array<uint32_t, 32> giantBack_{};             // columns of the inverse step taken kBaby times
};

}  // namespace quillet::repair
