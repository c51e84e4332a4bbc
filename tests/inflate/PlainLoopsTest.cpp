// The code loops are compiled twice, with BMI2 and AVX2 and without, and the processor picks
// one; here the one without runs too, on the kinds of data that reach every loop: dynamic and
// fixed blocks, whole and short reads, a small window that wraps, a distance beyond it, and
// every kind of match copy.
#include <gtest/gtest.h>

#include <random>

#include "BitWriter.h"
#include "Harness.h"
#include "inflate/Stream.h"

namespace kestrane::test {
namespace {

TEST(InflatePlainLoops, DecodeAsTheProcessorsChoiceDoes) {
  Bytes data(150000);
  std::mt19937 rng(21);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = i > 2000 && rng() % 4 != 0 ? data[i - 1 - rng() % 1500] : static_cast<uint8_t>(rng() % 64);
  struct Case {
    int Strategy, WindowBits;
    std::size_t Piece;
  };
  const Case cases[] = {{0, 15, SIZE_MAX}, {Z_FIXED, 15, SIZE_MAX}, {0, 15, 7}, {0, 10, SIZE_MAX}, {Z_FIXED, 10, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE("strategy " + std::to_string(c.Strategy) + " window bits " + std::to_string(c.WindowBits) + " piece " +
                 std::to_string(c.Piece));
    const Bytes stream = ZlibDeflate(data, 6, c.Strategy, c.WindowBits);
    InflateOptions o;
    o.WindowSize = static_cast<uint16_t>(1u << c.WindowBits);
    o.Piece = c.Piece;
    UsePlainLoops(true);
    const InflateRun plain = Inflate(stream, o);
    UsePlainLoops(false);
    const InflateRun chosen = Inflate(stream, o);
    EXPECT_EQ(plain.Result, 0);
    EXPECT_TRUE(plain.Output == data);
    EXPECT_EQ(plain.Writes, chosen.Writes);
    EXPECT_EQ(plain.InCount, chosen.InCount);
  }
  // Every short distance and length class that a match copy treats apart.
  for (unsigned window : {32768u, 64u}) {
    SCOPED_TRACE("short distances, window " + std::to_string(window));
    Bytes expect;
    const Bytes stream = EveryShortDistanceStream(64, expect, window);
    InflateOptions o;
    o.WindowSize = static_cast<uint16_t>(window);
    UsePlainLoops(true);
    const InflateRun plain = Inflate(stream, o);
    UsePlainLoops(false);
    EXPECT_EQ(plain.Result, 0);
    EXPECT_TRUE(plain.Output == expect);
  }
  // A distance one beyond a wrapped 1 KiB window, in the fast loop: invalid in both.
  BitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  for (unsigned i = 0; i < 2500; ++i) w.FixedLiteral(static_cast<uint8_t>(rng()));
  w.FixedLiteral(260).FixedDistance(20).Bits(0, 9);  // distance 1025
  for (unsigned i = 0; i < 100; ++i) w.FixedLiteral('x');
  w.FixedLiteral(256);
  InflateOptions o;
  o.WindowSize = 1024;
  UsePlainLoops(true);
  EXPECT_EQ(Inflate(w.Get(), o).Result, INFL_INVALID_DATA);
  UsePlainLoops(false);
}

}  // namespace
}  // namespace kestrane::test
