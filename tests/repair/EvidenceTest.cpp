// The pieces of evidence and encoding that diagnosis and repair rest on.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "engine/Crc32.h"
#include "repair/CrcSyndrome.h"
#include "repair/StoredDeflate.h"

namespace quillet::test {
namespace {

uint32_t Crc(const std::vector<uint8_t>& m) { return CrcFinal(CrcUpdate(CrcPreset, m.data(), m.size())); }

// Every flipped bit is found from the syndrome alone, in short messages and in ones long enough
// to need many giant steps; two flipped bits are not mistaken for one.
TEST(CrcSyndrome, LocatesOneFlippedBit) {
  const repair::CrcSyndromeSolver solver;
  std::mt19937 gen(3);
  for (std::size_t size : {1u, 4u, 17u, 600u, 70000u}) {
    std::vector<uint8_t> m(size);
    for (auto& b : m) b = static_cast<uint8_t>(gen());
    const uint32_t good = Crc(m);
    const uint64_t bits = uint64_t{size} * 8;
    for (int trial = 0; trial < 40; ++trial) {
      const uint64_t bit = trial == 0 ? 0 : trial == 1 ? bits - 1 : gen() % bits;
      m[bit / 8] = static_cast<uint8_t>(m[bit / 8] ^ (1u << (bit % 8)));
      const auto found = solver.MessageBit(Crc(m) ^ good, bits);
      ASSERT_TRUE(found.has_value()) << size << " " << bit;
      EXPECT_EQ(*found, bit);
      const uint64_t other = (bit + 1 + gen() % (bits - 1 > 0 ? bits - 1 : 1)) % bits;
      if (other != bit && size > 4) {
        m[other / 8] = static_cast<uint8_t>(m[other / 8] ^ (1u << (other % 8)));
        EXPECT_FALSE(solver.MessageBit(Crc(m) ^ good, bits).has_value()) << size;
        m[other / 8] = static_cast<uint8_t>(m[other / 8] ^ (1u << (other % 8)));
      }
      m[bit / 8] = static_cast<uint8_t>(m[bit / 8] ^ (1u << (bit % 8)));
    }
  }
}

TEST(StoredDeflate, ZlibReadsItBack) {
  for (std::size_t size : {0u, 1u, 65535u, 65536u, 200000u}) {
    std::vector<uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 300);
    const std::vector<uint8_t> z = repair::ZlibStored(data.data(), data.size());
    std::vector<uint8_t> back(size + 1);
    uLongf n = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK) << size;
    back.resize(n);
    EXPECT_EQ(back, data);
  }
}

}  // namespace
}  // namespace quillet::test
