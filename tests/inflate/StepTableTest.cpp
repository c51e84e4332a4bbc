// Long dynamic blocks of mixed matches and literals decode through the step table: as zlib has
// them, in both compilations of the code loops, in any read size and window, with codes longer
// than the table and short repeats among the steps; and a distance beyond the history is
// invalid there as anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "BitWriter.h"
#include "DynamicHeader.h"
#include "Harness.h"
#include "RandomCode.h"
#include "inflate/StepTable.h"
#include "inflate/Stream.h"

extern "C" int InflateFuzzOne(const uint8_t* data, std::size_t size);

namespace kestrane::test {
namespace {

// Filtered-photograph-like bytes: small values with noise, which zlib codes as short matches
// from far back mixed with literals; now and then a rare byte (a code longer than the table)
// and a run or a short period repeated (copies longer than a step's).
Bytes MixedContent(std::size_t size) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 3.0);
  Bytes data;
  while (data.size() < size) {
    const auto pick = rng() % 4000;
    if (pick == 0) {
      const std::size_t period = 1 + rng() % 5, length = 20 + rng() % 200;
      for (std::size_t k = 0; k < length; ++k) data.push_back(data.size() < period ? 0 : data[data.size() - period]);
    } else if (pick < 4) {
      data.push_back(static_cast<uint8_t>(100 + rng() % 50));
    } else {
      data.push_back(static_cast<uint8_t>(std::lround(noise(rng))));
    }
  }
  return data;
}

TEST(InflateSteps, MixedBlocksDecodeAsZlibHasThemInBothLoopsAnyReadAndWindow) {
  const Bytes data = MixedContent(400000);
  struct Case {
    int Level, WindowBits;
    std::size_t Piece;
    uint16_t InBufSize;
  };
  const Case cases[] = {{6, 15, SIZE_MAX, 65528}, {9, 15, 100, 65528}, {1, 15, 1000, 1024}, {6, 10, SIZE_MAX, 65528}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.Level) + " window bits " + std::to_string(c.WindowBits) + " piece " +
                 std::to_string(c.Piece));
    const Bytes stream = ZlibDeflate(data, c.Level, 0, c.WindowBits);
    InflateOptions o;
    o.WindowSize = static_cast<uint16_t>(1u << c.WindowBits);
    o.Piece = c.Piece;
    o.InBufSize = c.InBufSize;
    InflateRun runs[2];
    for (bool plain : {true, false}) {
      UsePlainLoops(plain);
      const unsigned tables = StepTablesBuilt();
      runs[plain] = Inflate(stream, o);
      EXPECT_GT(StepTablesBuilt(), tables) << "the step table was not used";
      EXPECT_EQ(runs[plain].Result, 0);
      EXPECT_TRUE(runs[plain].Output == data);
    }
    UsePlainLoops(false);
    EXPECT_EQ(runs[0].Writes, runs[1].Writes);
    EXPECT_EQ(runs[0].InCount, runs[1].InCount);
  }
}

// Every dynamic block through a step table, whatever its length and code: data of skewed
// bytes (literal codes up to 15 bits, beyond the table) and matches of any length from anywhere
// in the window (distance codes of every length), at every level, with zlib's strategies, small
// windows and short blocks (memory level 1); as zlib has it.
TEST(InflateSteps, AnyDynamicCodeShapeDecodesThroughTheTable) {
  std::mt19937 rng(17);
  std::geometric_distribution<int> skew(0.3);
  Bytes data;
  while (data.size() < 120000) {
    if (data.size() > 300 && rng() % 3 == 0) {
      const std::size_t distance = 1 + rng() % std::min<std::size_t>(data.size(), 32768);
      const std::size_t length = rng() % 8 == 0 ? 3 + rng() % 256 : 3 + rng() % 6;
      for (std::size_t k = 0; k < length; ++k) data.push_back(data[data.size() - distance]);
    } else {
      data.push_back(static_cast<uint8_t>(std::min(skew(rng), 255)));
    }
  }
  UseStepsAlways(true);
  for (int level : {1, 6, 9})
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE})
      for (int windowBits : {15, 9})
        for (int memLevel : {8, 1}) {
          SCOPED_TRACE("level " + std::to_string(level) + " strategy " + std::to_string(strategy) + " window bits " +
                       std::to_string(windowBits) + " memory level " + std::to_string(memLevel));
          const Bytes stream = ZlibDeflate(data, level, strategy, windowBits, memLevel);
          InflateOptions o;
          o.WindowSize = static_cast<uint16_t>(1u << windowBits);
          for (bool plain : {true, false}) {
            UsePlainLoops(plain);
            const unsigned tables = StepTablesBuilt();
            const InflateRun run = Inflate(stream, o);
            EXPECT_GT(StepTablesBuilt(), tables);
            EXPECT_EQ(run.Result, 0);
            EXPECT_TRUE(run.Output == data);
          }
        }
  UsePlainLoops(false);
  UseStepsAlways(false);
}

// A stored block long enough for the next block to take the step table, then a dynamic block
// of one literal, two lengths and two distances, whose last match reaches `distance` back
// (distance code `code`, its extra bits 0): 24577 is beyond the bytes so far, 1025 beyond a
// window of 1024 that has wrapped, 1 is valid.
Bytes StepsStream(Bytes& before, unsigned code) {
  std::mt19937 rng(code);
  BitWriter w;
  before.assign(17000, 0);
  for (uint8_t& b : before) b = static_cast<uint8_t>(rng());
  w.Bits(0, 1).Bits(0, 2).Align().Bits(17000, 16).Bits(~17000u & 0xFFFFu, 16).Raw(before);
  // 'a', the end of block, lengths 3 and 4, two bits each: 00, 01, 10, 11; distance code 0 is
  // '0', `code` is '1'.
  DynamicHeader(w, true, Lengths(259, {{'a', 2}, {256, 2}, {257, 2}, {258, 2}}), Lengths(30, {{0, 1}, {code, 1}}));
  for (unsigned i = 0; i < 600; ++i) {
    w.Code(0, 2);             // 'a'
    w.Code(2, 2).Code(0, 1);  // length 3, distance 1
    w.Code(3, 2).Code(0, 1);  // length 4, distance 1
    before.insert(before.end(), 8, 'a');
  }
  const unsigned extra = code == 29 ? 13 : code == 20 ? 9 : 0;
  w.Code(2, 2).Code(code == 0 ? 0 : 1, 1).Bits(0, extra);  // length 3 at the distance under test
  for (unsigned i = 0; i < 200; ++i) w.Code(0, 2);       // room after it
  w.Code(1, 2);
  return w.Get();
}

TEST(InflateSteps, DistancesBeyondTheHistoryOrTheWindowAreInvalid) {
  struct Case {
    unsigned Code;
    uint16_t Window;
    uint16_t Result;
  };
  const Case cases[] = {{29, 32768, INFL_INVALID_DATA}, {20, 1024, INFL_INVALID_DATA}, {0, 1024, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("distance code " + std::to_string(c.Code) + " window " + std::to_string(c.Window));
    Bytes before;
    const Bytes stream = StepsStream(before, c.Code);
    InflateOptions o;
    o.WindowSize = c.Window;
    for (bool plain : {true, false}) {
      UsePlainLoops(plain);
      const unsigned tables = StepTablesBuilt();
      const InflateRun run = Inflate(stream, o);
      EXPECT_GT(StepTablesBuilt(), tables) << "the step table was not used";
      EXPECT_EQ(run.Result, c.Result);
      ASSERT_LE(run.Output.size(), before.size() + (c.Result == 0 ? 3 + 200 : 0));
      EXPECT_TRUE(std::equal(run.Output.begin(), run.Output.begin() + std::min(run.Output.size(), before.size()),
                             before.begin()));
      if (c.Result == 0) {
        EXPECT_EQ(run.Output.size(), before.size() + 3 + 200);
      }
    }
    UsePlainLoops(false);
  }
}

// The kept fuzz inputs pass the fuzz checks with every dynamic block through the step table,
// as the step fuzz target runs them.
TEST(InflateSteps, KeptFuzzInputsPassTheFuzzChecksThroughTheTable) {
  UseStepsAlways(true);
  for (const auto& entry : std::filesystem::directory_iterator(KESTRANE_CRASHERS_DIR)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream file(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(InflateFuzzOne(bytes.data(), bytes.size()), 0);  // traps on a failed check
  }
  UseStepsAlways(false);
}

// Both copies of the step loop at the edges of their cases: matches at distances 1, 2, 31, 32,
// 33 and 64 and of lengths 3, 31 to 34, 64 and 258 (longer than either copy, and shorter),
// between literals, in a block long enough for the step loop; the two copies take the block
// by turns (the test hook's choice), so two decodings take both.
TEST(InflateSteps, BothCopiesGiveEveryDistanceAndLengthAtTheirEdges) {
  // Literal/length code: 'x', 'y', 'z', the end, lengths 3 (257), 31..34 (272, 2 extra bits),
  // 59..66 (276, 3 extra bits) and 258 (285), 3 bits each in that order. Distance code: 1 (0),
  // 2 (1), 25..32 (9, 3 extra bits) in 2 bits; 33..48 (10) and 49..64 (11, 4 extra bits each)
  // in 3.
  struct Length {
    unsigned Code, Extra, ExtraBits;
  };
  const std::pair<unsigned, Length> lengths[] = {{3, {4, 0, 0}},  {31, {5, 0, 2}}, {32, {5, 1, 2}}, {33, {5, 2, 2}},
                                                 {34, {5, 3, 2}}, {64, {6, 5, 3}}, {258, {7, 0, 0}}};
  struct Distance {
    unsigned Code, Length, Extra, ExtraBits;
  };
  const std::pair<unsigned, Distance> distances[] = {{1, {0, 2, 0, 0}},  {2, {1, 2, 0, 0}},   {31, {2, 2, 6, 3}},
                                                     {32, {2, 2, 7, 3}}, {33, {6, 3, 0, 4}}, {64, {7, 3, 15, 4}}};
  BitWriter w;
  Bytes expected(64);
  std::mt19937 rng(5);
  for (uint8_t& b : expected) b = static_cast<uint8_t>(rng());
  w.Bits(0, 1).Bits(0, 2).Align().Bits(64, 16).Bits(~64u & 0xFFFFu, 16).Raw(expected);
  DynamicHeader(w, true, Lengths(286, {{'x', 3}, {'y', 3}, {'z', 3}, {256, 3}, {257, 3}, {272, 3}, {276, 3}, {285, 3}}),
                Lengths(30, {{0, 2}, {1, 2}, {9, 2}, {10, 3}, {11, 3}}));
  for (unsigned round = 0; round < 40; ++round)
    for (const auto& [distance, dc] : distances)
      for (const auto& [length, lc] : lengths) {
        const unsigned literal = static_cast<unsigned>(rng() % 3);
        w.Code(literal, 3);
        expected.push_back(static_cast<uint8_t>('x' + literal));
        w.Code(lc.Code, 3).Bits(lc.Extra, lc.ExtraBits).Code(dc.Code, dc.Length).Bits(dc.Extra, dc.ExtraBits);
        for (unsigned k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
      }
  w.Code(3, 3);
  const Bytes stream = w.Get();
  for (bool plain : {true, false}) {
    UsePlainLoops(plain);
    UseStepsAlways(true);
    for (unsigned turn = 0; turn < 2; ++turn) {
      SCOPED_TRACE(std::string(plain ? "plain" : "BMI2") + " loops, step table " + std::to_string(StepTablesBuilt()));
      const unsigned tables = StepTablesBuilt();
      const InflateRun run = Inflate(stream, InflateOptions{});
      EXPECT_EQ(StepTablesBuilt(), tables + 1);
      EXPECT_EQ(run.Result, 0);
      EXPECT_TRUE(run.Output == expected);
    }
    UseStepsAlways(false);
  }
  UsePlainLoops(false);
}

// The step table built eight patterns at a time is the one built pattern by pattern, for codes
// of every shape: long and short, with one distance code or none.
TEST(InflateSteps, TheVectorBuildGivesThePlainTable) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
#endif
  static const uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  Entry literals[288], distances[30];
  for (unsigned k = 0; k < 256; ++k) literals[k] = LiteralSymbol(k);
  literals[256] = EndOfBlockSymbol();
  for (unsigned k = 0; k < 29; ++k) literals[257 + k] = BaseSymbol(lengthBase[k], k < 8 || k == 28 ? 0 : (k - 4) / 4);
  literals[286] = literals[287] = InvalidSymbol();
  for (unsigned k = 0; k < 30; ++k) distances[k] = BaseSymbol(k < 4 ? 1 + k : (2u + (k & 1)) << (k / 2 - 1) | 1, k < 4 ? 0 : k / 2 - 1);
  std::mt19937 rng(77);
  for (unsigned round = 0; round < 300; ++round) {
    const std::vector<uint8_t> litLengths = RandomCompleteCode(rng, 2 + static_cast<unsigned>(rng() % 285), 286);
    const unsigned distCodes = round % 10 == 0 ? 0 : round % 10 == 1 ? 1 : 2 + static_cast<unsigned>(rng() % 29);
    const std::vector<uint8_t> distLengths = distCodes < 2 ? std::vector<uint8_t>(30, 0) : RandomCompleteCode(rng, distCodes, 30);
    std::vector<uint8_t> oneCode(30, 0);
    if (distCodes == 1) oneCode[rng() % 30] = 1;
    CodePlan litPlan, distPlan;
    ASSERT_EQ(PlanCodeSet(litLengths.data(), 286, nullptr, 11, litPlan), PlanResult::Complete);
    ASSERT_EQ(PlanCodeSet(distCodes == 1 ? oneCode.data() : distLengths.data(), 30, nullptr, 8, distPlan), PlanResult::Complete);
    std::vector<Entry> litTable(litPlan.Entries), distTable(distPlan.Entries + 1);
    CodeSet lit, dist;
    FillCodeSet(litPlan, literals, litTable.data(), lit);
    FillCodeSet(distPlan, distances, distTable.data(), dist);
    std::vector<Step> plain(1u << StepWidth), vector(1u << StepWidth);
    BuildSteps(lit, dist, plain.data(), false);
    BuildSteps(lit, dist, vector.data(), true);
    ASSERT_TRUE(plain == vector) << "round " << round;
  }
}

}  // namespace
}  // namespace kestrane::test
