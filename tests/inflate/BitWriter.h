// Writes DEFLATE streams field by field (RFC 1951 section 3.1.1): fields least significant bit
// first, Huffman codes most significant bit first, packed from the low bit of each byte.
#pragma once
#include <cstdint>
#include <vector>

namespace kestrane::test {

class BitWriter {
 public:
  // A field of `count` bits: a header bit, a block type, a length, extra bits.
  BitWriter& Bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) Bit((value >> i) & 1u);
    return *this;
  }
  // A Huffman code of `length` bits, its most significant bit first.
  BitWriter& Code(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) Bit((code >> i) & 1u);
    return *this;
  }
  // Zero bits up to the next byte boundary.
  BitWriter& Align() {
    while (used_ != 0) Bit(0);
    return *this;
  }
  // Whole bytes; the writer must be at a byte boundary.
  BitWriter& Raw(const std::vector<uint8_t>& bytes) {
    Align();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // The stream so far, the last byte padded with zero bits.
  std::vector<uint8_t> Get() const { return bytes_; }
  std::size_t BitLength() const { return bytes_.size() * 8 - (used_ == 0 ? 0 : 8 - used_); }

  // Fixed Huffman codes (RFC 1951 section 3.2.6).
  BitWriter& FixedLiteral(unsigned symbol) {
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    return Code(0xC0 + symbol - 280, 8);
  }
  BitWriter& FixedDistance(unsigned symbol) { return Code(symbol, 5); }

 private:
  void Bit(uint32_t bit) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | bit << used_);
    used_ = (used_ + 1) % 8;
  }
  std::vector<uint8_t> bytes_;
  unsigned used_ = 0;
};

// A length/distance pair in fixed codes (lengths 3..258, distances 1..32768), with the
// expected output extended byte by byte.
inline void FixedMatch(BitWriter& w, std::vector<uint8_t>& expect, unsigned length, unsigned distance) {
  static const unsigned lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const unsigned lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const unsigned distBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                        33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  unsigned l = 28;
  while (lengthBase[l] > length) --l;
  unsigned d = 29;
  while (distBase[d] > distance) --d;
  w.FixedLiteral(257 + l).Bits(length - lengthBase[l], lengthExtra[l]);
  w.FixedDistance(d).Bits(distance - distBase[d], d < 4 ? 0 : d / 2 - 1);
  for (unsigned k = 0; k < length; ++k) expect.push_back(expect[expect.size() - distance]);
}

// One final fixed block of every distance from 1 to `distances` with lengths of every size
// class a match copy treats apart (shorter and longer than its first stores, every length near
// a multiple of 16 and 32, the longest), a random literal or two between them, so that the
// matches fall at every offset of the window and some run across its end. `expect` gets the
// decompressed bytes.
inline std::vector<uint8_t> EveryShortDistanceStream(unsigned distances, std::vector<uint8_t>& expect, uint32_t seed) {
  BitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  uint32_t state = seed;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  expect.clear();
  for (unsigned i = 0; i < 64; ++i) {
    expect.push_back(static_cast<uint8_t>(next()));
    w.FixedLiteral(expect.back());
  }
  static const unsigned lengths[] = {3,  4,  5,  7,  8,  9,  13, 15, 16, 17, 23, 29, 31, 32, 33,  37,  47,
                                     48, 49, 63, 64, 65, 95, 96, 97, 127, 128, 129, 160, 161, 200, 255, 256, 257, 258};
  for (unsigned distance = 1; distance <= distances; ++distance) {
    for (unsigned length : lengths) {
      for (unsigned k = next() % 3; k > 0; --k) {
        expect.push_back(static_cast<uint8_t>(next()));
        w.FixedLiteral(expect.back());
      }
      FixedMatch(w, expect, length, distance);
    }
  }
  w.FixedLiteral(256);
  return w.Get();
}

// Canonical codes of a set of code lengths (RFC 1951 section 3.2.2).
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  unsigned count[16] = {}, next[16] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  unsigned code = 0;
  for (unsigned len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
  return codes;
}

}  // namespace kestrane::test
