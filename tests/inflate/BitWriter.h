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
