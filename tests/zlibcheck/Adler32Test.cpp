// Adler-32: the plain and the vectorised form against zlib, over lengths that cross the block and
// run boundaries, every alignment, and all-0xFF data (the largest sums).
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "zlibcheck/Adler32.h"

namespace quillet {
namespace {

uint32_t ZlibAdler(uint32_t start, const uint8_t* data, std::size_t length) {
  // zlib returns an unsigned long, which is 64 bits wide on some platforms; the checksum fits in
  // the lower 32.
  return static_cast<uint32_t>(adler32_z(start, data, length));
}

std::vector<uint8_t> Random(std::size_t n, unsigned seed) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 gen(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

TEST(Adler32, KnownValues) {
  const uint8_t wiki[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
  // The low half is 1 plus the sum of the bytes: 1 + 919 = 920 = 0x0398.
  EXPECT_EQ(AdlerUpdate(AdlerStart, wiki, sizeof wiki), 0x11E60398u);
  EXPECT_EQ(AdlerUpdate(AdlerStart, nullptr, 0), 1u);
}

TEST(Adler32, AllFormsMatchZlibForEveryLengthAndAlignment) {
  // The furthest read ends at 31 + 3 * 5552 + 100 = 16787, within these 16856 bytes. Raise the
  // size along with any longer length or offset.
  const std::vector<uint8_t> random = Random(3 * 5552 + 200, 7);
  const std::vector<uint8_t> ones(3 * 5552 + 200, 0xFF);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {5535u, 5536u, 5537u, 5551u, 5552u, 5553u, 5568u, 11104u, 11105u, 3u * 5552u + 100u})
    lengths.push_back(n);
  for (const auto* data : {&random, &ones}) {
    // 32 successive offsets reach every alignment to a 32-byte vector, wherever the buffer starts.
    for (std::size_t offset = 0; offset < 32; ++offset) {
      for (std::size_t n : lengths) {
        const uint8_t* p = data->data() + offset;
        // A start value with large sums shows an unreduced carry-over.
        for (uint32_t start : {1u, 0xFFF0FFF0u}) {
          const uint32_t expected = ZlibAdler(start, p, n);
          ASSERT_EQ(AdlerUpdateScalar(start, p, n), expected) << "scalar n=" << n << " offset=" << offset;
          // Calling the AVX2 form on a processor without it would fault.
          if (AdlerHasAvx2()) {
            ASSERT_EQ(AdlerUpdateAvx2(start, p, n), expected) << "avx2 n=" << n << " offset=" << offset;
          }
          ASSERT_EQ(AdlerUpdate(start, p, n), expected);
        }
      }
    }
  }
}

TEST(Adler32, PiecewiseEqualsWhole) {
  const std::vector<uint8_t> data = Random(100000, 11);
  uint32_t piecewise = AdlerStart;
  std::size_t pos = 0;
  for (std::size_t step = 1; pos < data.size(); step = step * 3 + 1) {
    // The steps run 1, 4, 13 and so on; after 29524 the position is 44281, and the next step of
    // 88573 is cut to the remaining 55719.
    const std::size_t n = std::min(step, data.size() - pos);
    piecewise = AdlerUpdate(piecewise, data.data() + pos, n);
    pos += n;
  }
  EXPECT_EQ(piecewise, ZlibAdler(1, data.data(), data.size()));
}

// Joined values against the whole run, at cuts that leave either side empty, and at lengths past
// the modulus and past 32 bits, against zlib's own combination.
TEST(Adler32, JoinedRunsEqualTheWhole) {
  const std::vector<uint8_t> random = Random(70000, 5), ones(70000, 0xFF);
  for (const auto* data : {&random, &ones}) {
    for (std::size_t cut : {0u, 1u, 5552u, 65521u, 65522u, 69999u, 70000u}) {
      const uint32_t first = AdlerUpdate(AdlerStart, data->data(), cut);
      const uint32_t second = AdlerUpdate(AdlerStart, data->data() + cut, data->size() - cut);
      EXPECT_EQ(AdlerJoin(first, second, data->size() - cut), ZlibAdler(1, data->data(), data->size())) << cut;
    }
  }
  for (uint64_t length : {uint64_t{65521}, uint64_t{1} << 32, (uint64_t{1} << 40) + 12345})
    for (uint32_t a : {1u, 0xFFF0FFF0u, 0x12345678u})
      EXPECT_EQ(AdlerJoin(a, 0x0BADCAFEu % 65521u, length),
                static_cast<uint32_t>(adler32_combine64(a, 0x0BADCAFEu % 65521u, static_cast<z_off64_t>(length))));
}

}  // namespace
}  // namespace quillet
