// SHA-256 (FIPS 180-4), for receipts and checksums of files and decoded pixels. Streaming: feed
// any number of pieces, then Final; the result does not depend on how the input was cut.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillet {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256() { Reset(); }
  void Reset();
  void Update(const uint8_t* data, std::size_t length);
  // Pads, returns the digest and leaves the object reset for the next message.
  Sha256Digest Final();

 private:
  void Compress(const uint8_t* block);
  std::array<uint32_t, 8> State_{};
  std::array<uint8_t, 64> Block_{};
  std::size_t Filled_ = 0;  // bytes waiting in Block_, always below 64
  uint64_t Total_ = 0;      // message length in bytes so far
};

Sha256Digest Sha256Of(const uint8_t* data, std::size_t length);
// 64 lower-case hex digits.
std::string Sha256Hex(const Sha256Digest& digest);

}  // namespace quillet
