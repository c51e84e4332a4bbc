// Long dynamic blocks of short literal codes decode through the pair table: as zlib has them, in
// both compilations of the code loops, in any read size and window, with codes longer than the
// table among them; every dynamic block through a pair table, whatever its code; and the table
// built eight entries at a time is the one built entry by entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Harness.h"
#include "RandomCode.h"
#include "inflate/Alphabet.h"
#include "inflate/CodeTable.h"
#include "inflate/Stream.h"

namespace kestrane::test {
namespace {

// Filtered-image-like bytes of few matches: values near 0 with noise of `spread` (codes of a
// few bits, two to a lookup), now and then a rare byte (a code longer than the table) or a short
// repeat.
Bytes LiteralContent(std::size_t size, double spread, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, spread);
  Bytes data;
  while (data.size() < size) {
    const auto pick = rng() % 2000;
    if (pick == 0 && data.size() > 100) {
      const std::size_t distance = 1 + rng() % 100, length = 3 + rng() % 30;
      for (std::size_t k = 0; k < length; ++k) data.push_back(data[data.size() - distance]);
    } else if (pick < 3) {
      data.push_back(static_cast<uint8_t>(rng()));
    } else {
      data.push_back(static_cast<uint8_t>(std::lround(noise(rng))));
    }
  }
  return data;
}

TEST(InflatePairs, LiteralBlocksDecodeAsZlibHasThemInBothLoopsAnyReadAndWindow) {
  struct Case {
    double Spread;
    int Level, Strategy, WindowBits;
    std::size_t Piece;
    uint16_t InBufSize;
  };
  // Codes for literals alone (Huffman only), and with runs among them (run-length matches).
  const Case cases[] = {{0.6, 6, 2, 15, SIZE_MAX, 65528}, {2.0, 9, 3, 15, 100, 65528},
                        {1.0, 1, 2, 15, 1000, 1024},     {0.3, 6, 2, 10, SIZE_MAX, 65528},
                        {4.0, 6, 3, 15, SIZE_MAX, 65528}};
  for (const Case& c : cases) {
    SCOPED_TRACE("spread " + std::to_string(c.Spread) + " level " + std::to_string(c.Level) + " strategy " +
                 std::to_string(c.Strategy) + " window bits " + std::to_string(c.WindowBits) + " piece " +
                 std::to_string(c.Piece));
    const Bytes data = LiteralContent(300000, c.Spread, static_cast<uint32_t>(c.Level * 10 + c.Strategy));
    const Bytes stream = ZlibDeflate(data, c.Level, c.Strategy, c.WindowBits);
    InflateOptions o;
    o.WindowSize = static_cast<uint16_t>(1u << c.WindowBits);
    o.Piece = c.Piece;
    o.InBufSize = c.InBufSize;
    InflateRun runs[2];
    for (bool plain : {true, false}) {
      UsePlainLoops(plain);
      const unsigned tables = PairTablesBuilt();
      runs[plain] = Inflate(stream, o);
      EXPECT_GT(PairTablesBuilt(), tables) << "the pair table was not used";
      EXPECT_EQ(runs[plain].Result, 0);
      EXPECT_TRUE(runs[plain].Output == data);
    }
    UsePlainLoops(false);
    EXPECT_EQ(runs[0].Writes, runs[1].Writes);
    EXPECT_EQ(runs[0].InCount, runs[1].InCount);
  }
}

// Every dynamic block through a pair table: codes of every shape zlib makes, from data of any
// skew, short blocks (memory level 1) and every strategy; cut short, a stream fails as it does
// without the table.
TEST(InflatePairs, AnyDynamicCodeShapeDecodesThroughTheTable) {
  std::mt19937 rng(21);
  for (int strategy : {0, 1, 2, 3}) {
    for (double spread : {0.2, 1.5, 20.0}) {
      SCOPED_TRACE("strategy " + std::to_string(strategy) + " spread " + std::to_string(spread));
      const Bytes data = LiteralContent(60000, spread, static_cast<uint32_t>(rng()));
      const Bytes stream = ZlibDeflate(data, 6, strategy, 15, 1);
      const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() * 2 / 3));
      InflateRun runs[2], cutRuns[2];
      for (bool always : {false, true}) {
        UsePairsAlways(always);
        runs[always] = Inflate(stream);
        cutRuns[always] = Inflate(cut);
      }
      UsePairsAlways(false);
      EXPECT_EQ(runs[1].Result, 0);
      EXPECT_TRUE(runs[1].Output == data);
      EXPECT_EQ(cutRuns[1].Result, cutRuns[0].Result);
      EXPECT_TRUE(cutRuns[1].Output == cutRuns[0].Output);
    }
  }
}

TEST(InflatePairs, TheVectorBuildGivesThePlainTable) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
#endif
  std::mt19937 rng(5);
  for (unsigned round = 0; round < 300; ++round) {
    // Roots of every width up to the table's, from a single code of one bit to all symbols.
    const unsigned longest = round % 3 == 0 ? 1 + static_cast<unsigned>(rng() % PairWidth) : 15;
    const unsigned codes = round == 0 ? 1 : 2 + static_cast<unsigned>(rng() % std::min(285u, (1u << longest) - 1));
    std::vector<uint8_t> lengths = RandomCompleteCode(rng, codes, 286, longest);
    CodePlan plan;
    ASSERT_EQ(PlanCodeSet(lengths.data(), 286, nullptr, PairWidth, plan), PlanResult::Complete);
    std::vector<Entry> table(plan.Entries);
    CodeSet lit;
    FillCodeSet(plan, Symbols.Literal, table.data(), lit);
    std::vector<Entry> plain(1u << PairWidth), vector(1u << PairWidth);
    BuildPairs(lit, plain.data(), false);
    BuildPairs(lit, vector.data(), true);
    ASSERT_TRUE(plain == vector) << "round " << round << ", root of " << lit.Width << " bits";
  }
}

}  // namespace
}  // namespace kestrane::test
