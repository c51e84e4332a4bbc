/*
 * Hashes a message in 64-byte blocks. Update completes a waiting partial block first, compresses
 * further whole blocks straight from the caller's buffer, and keeps the tail in Block_ for the
 * next call. Final pads that tail, compresses the last one or two blocks and writes the eight
 * state words out as the digest. Sha256Of runs the whole sequence for one buffer.
 */
#include "engine/Sha256.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u};

// n must be 1 to 31, since a shift by 32 is undefined; the calls here use 2 to 25.
constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void Sha256::Reset() {
  State_ = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
            0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  Filled_ = 0;
  Total_ = 0;
}

void Sha256::Compress(const uint8_t* block) {
  uint32_t w[64];
  // Words are read big-endian whatever the host's byte order. Widening to uint32_t before the
  // shift keeps a byte of 0x80 or more out of an int's sign bit.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
           uint32_t{block[4 * i + 2]} << 8 | uint32_t{block[4 * i + 3]};
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = State_[0], b = State_[1], c = State_[2], d = State_[3];
  uint32_t e = State_[4], f = State_[5], g = State_[6], h = State_[7];
  for (std::size_t i = 0; i < 64; ++i) {
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Added to the old state, not stored over it, so each block's result depends on all blocks
  // before it.
  State_[0] += a;
  State_[1] += b;
  State_[2] += c;
  State_[3] += d;
  State_[4] += e;
  State_[5] += f;
  State_[6] += g;
  State_[7] += h;
}

void Sha256::Update(const uint8_t* data, std::size_t length) {
  Total_ += length;
  if (Filled_ > 0) {
    std::size_t take = std::min(length, 64 - Filled_);
    std::memcpy(Block_.data() + Filled_, data, take);
    Filled_ += take;
    data += take;
    length -= take;
    // The input is used up here; going on would set Filled_ to 0 and lose the waiting bytes. With
    // 10 waiting, 20 more give 30 and return; 60 after that fill the block with 34 and leave 26.
    if (Filled_ < 64) return;
    Compress(Block_.data());
    Filled_ = 0;
  }
  for (; length >= 64; data += 64, length -= 64) Compress(data);
  if (length > 0) std::memcpy(Block_.data(), data, length);
  Filled_ = length;
}

Sha256Digest Sha256::Final() {
  uint64_t bits = Total_ * 8;
  Block_[Filled_++] = 0x80;
  // The length needs the last 8 bytes of a block. A 55-byte tail plus 0x80 makes 56 and still
  // fits; a 56-byte tail makes 57, so this block is zero-filled and the length goes into another.
  if (Filled_ > 56) {
    std::memset(Block_.data() + Filled_, 0, 64 - Filled_);
    Compress(Block_.data());
    Filled_ = 0;
  }
  std::memset(Block_.data() + Filled_, 0, 56 - Filled_);
  // Big-endian bit count: i = 0 stores the top byte, i = 7 the lowest.
  for (int i = 0; i < 8; ++i) Block_[56 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Compress(Block_.data());
  Sha256Digest out;
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(State_[i] >> (24 - 8 * k));
  Reset();
  return out;
}

Sha256Digest Sha256Of(const uint8_t* data, std::size_t length) {
  Sha256 h;
  h.Update(data, length);
  return h.Final();
}

std::string Sha256Hex(const Sha256Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(64);
  for (uint8_t b : digest) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

}  // namespace quillet
