// Long blocks, decoded through the decoder's wider tables once their first window is out: short
// repeats next to history from one window back, invalid codes deep in a block, and dynamic codes
// of every length up to 15 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "BitWriter.h"
#include "Harness.h"

namespace kestrane::test {
namespace {

TEST(InflateLongBlock, ShortRepeatsKeepTheHistoryAheadAndInvalidCodesFail) {
  enum class End { Valid, Literal286, Distance30 };
  for (End end : {End::Valid, End::Literal286, End::Distance30}) {
    SCOPED_TRACE(static_cast<int>(end));
    std::mt19937 rng(3);
    BitWriter w;
    Bytes expect;
    w.Bits(1, 1).Bits(1, 2);  // final fixed block
    for (unsigned i = 0; i < 40000; ++i) {
      const auto v = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : rng() % 16);
      w.FixedLiteral(v);
      expect.push_back(v);
    }
    // Repeats of period 1 to 16, each followed by a match that reaches one window back to the
    // bytes just after it, and a literal or two between them.
    for (unsigned round = 0; round < 3000; ++round) {
      FixedMatch(w, expect, 3 + static_cast<unsigned>(rng() % 40), 1 + static_cast<unsigned>(rng() % 16));
      FixedMatch(w, expect, 3 + static_cast<unsigned>(rng() % 12), 32768 - static_cast<unsigned>(rng() % 9));
      for (auto k = rng() % 3; k > 0; --k) {
        const auto v = static_cast<uint8_t>(rng());
        w.FixedLiteral(v);
        expect.push_back(v);
      }
    }
    if (end == End::Literal286) w.FixedLiteral(286);
    if (end == End::Distance30) w.FixedLiteral(260).FixedDistance(30);
    for (unsigned i = 0; i < 40; ++i) w.FixedLiteral(256);  // end of block, and room after it
    const InflateRun run = Inflate(w.Get());
    ASSERT_EQ(run.Result, end == End::Valid ? 0 : INFL_INVALID_DATA);
    ASSERT_LE(run.Output.size(), expect.size());
    EXPECT_TRUE(std::equal(run.Output.begin(), run.Output.end(), expect.begin()));
    if (end == End::Valid) {
      EXPECT_EQ(run.Output.size(), expect.size());
    }
  }
}

TEST(InflateLongBlock, SkewedDataWithLongCodesAndFarMatches) {
  std::mt19937 rng(5);
  std::geometric_distribution<int> skew(0.35);
  Bytes data;
  while (data.size() < 300000) {
    if (data.size() > 40000 && rng() % 5 == 0) {  // a match anywhere in the window
      const std::size_t distance = 1 + rng() % 32000, length = 3 + rng() % 60;
      for (std::size_t k = 0; k < length; ++k) data.push_back(data[data.size() - distance]);
    } else {
      data.push_back(static_cast<uint8_t>(std::min(skew(rng), 255)));
    }
  }
  for (int level : {1, 6, 9}) {
    SCOPED_TRACE(level);
    for (std::size_t piece : {SIZE_MAX, std::size_t{1000}}) {
      InflateOptions o;
      o.Piece = piece;
      const InflateRun run = Inflate(ZlibDeflate(data, level), o);
      ASSERT_EQ(run.Result, 0);
      EXPECT_TRUE(run.Output == data);
    }
  }
}

// Matches that reach a whole window back, or nearly, right after literal runs and short
// repeats, while the window fills and wraps again and again: whatever the reads deliver, the
// bytes a whole window back are the ones decoded then, also in a window that is not the usual
// size and for a match that crosses the window end.
TEST(InflateLongBlock, WholeWindowDistancesAfterLiteralsAndRepeats) {
  for (unsigned windowBits : {15u, 12u}) {
    const unsigned window = 1u << windowBits;
    std::mt19937 rng(windowBits);
    BitWriter w;
    Bytes expect;
    w.Bits(1, 1).Bits(1, 2);  // final fixed block
    for (unsigned i = 0; i < window + 100; ++i) {
      const auto v = static_cast<uint8_t>(rng());
      w.FixedLiteral(v);
      expect.push_back(v);
    }
    for (unsigned round = 0; round < 9000; ++round) {
      for (auto k = rng() % 10; k > 0; --k) {
        const auto v = static_cast<uint8_t>(rng());
        w.FixedLiteral(v);
        expect.push_back(v);
      }
      FixedMatch(w, expect, 3 + static_cast<unsigned>(rng() % 20), window - static_cast<unsigned>(rng() % 3));
      if (rng() % 2 == 0) FixedMatch(w, expect, 3 + static_cast<unsigned>(rng() % 30), 1 + static_cast<unsigned>(rng() % 20));
    }
    w.FixedLiteral(256);
    const Bytes stream = w.Get();
    for (std::size_t piece : {SIZE_MAX, std::size_t{1}, std::size_t{5}, std::size_t{700}}) {
      SCOPED_TRACE("window " + std::to_string(window) + " piece " + std::to_string(piece));
      InflateOptions o;
      o.WindowSize = static_cast<uint16_t>(window);
      o.InBufSize = piece == 700 ? 1024 : 65528;
      o.Piece = piece;
      const InflateRun run = Inflate(stream, o);
      ASSERT_EQ(run.Result, 0);
      EXPECT_TRUE(run.Output == expect);
      for (std::size_t k = 0; k + 1 < run.Writes.size(); ++k) EXPECT_EQ(run.Writes[k], window);
    }
  }
}

// Match copies of every short distance and every length class, in the fast loop, at the
// window's end and across it (where a piece of a match is copied up to the end and the rest
// after the flush), in windows of 32 KiB and of a few bytes, the smallest of them below the
// bytes a copy may write past its end; whole input and short reads.
TEST(InflateLongBlock, EveryShortDistanceAndLengthCopiesAsWritten) {
  struct Case {
    unsigned Window, Distances;
  };
  for (const Case c : {Case{32768, 80}, Case{1024, 80}, Case{64, 64}, Case{32, 32}, Case{16, 16}}) {
    Bytes expect;
    const Bytes stream = EveryShortDistanceStream(c.Distances, expect, c.Window);
    for (std::size_t piece : {SIZE_MAX, std::size_t{1}, std::size_t{777}}) {
      SCOPED_TRACE("window " + std::to_string(c.Window) + " piece " + std::to_string(piece));
      InflateOptions o;
      o.WindowSize = static_cast<uint16_t>(c.Window);
      o.InBufSize = piece == 777 ? 1024 : 65528;
      o.Piece = piece;
      const InflateRun run = Inflate(stream, o);
      ASSERT_EQ(run.Result, 0);
      EXPECT_TRUE(run.Output == expect);
      for (std::size_t k = 0; k + 1 < run.Writes.size(); ++k) EXPECT_EQ(run.Writes[k], c.Window);
    }
  }
}

// Once a window smaller than 32 KiB has been flushed whole, a distance longer than the window
// is invalid however many bytes came before it, in the fast loop as in the byte-wise path (the
// fast loop once took it from the copy of the previous round, as a distance up to the window
// plus the output position): whole input and single-byte reads, at several output positions.
TEST(InflateLongBlock, DistancesBeyondASmallWindowAreInvalidAfterItWraps) {
  const unsigned window = 1024;
  for (unsigned position : {40u, 300u, 700u}) {
    for (unsigned distance : {window + 1, window + position}) {
      std::mt19937 rng(position);
      BitWriter w;
      Bytes expect;
      w.Bits(1, 1).Bits(1, 2);  // final fixed block
      for (unsigned i = 0; i < 2 * window + position; ++i) {
        const auto v = static_cast<uint8_t>(rng());
        w.FixedLiteral(v);
        expect.push_back(v);
      }
      w.FixedLiteral(260).FixedDistance(distance <= 1536 ? 20 : 21).Bits(distance - (distance <= 1536 ? 1025 : 1537), 9);
      for (unsigned i = 0; i < 200; ++i) w.FixedLiteral('x');
      w.FixedLiteral(256);
      for (std::size_t piece : {SIZE_MAX, std::size_t{1}}) {
        SCOPED_TRACE("position " + std::to_string(position) + " distance " + std::to_string(distance) + " piece " +
                     std::to_string(piece));
        InflateOptions o;
        o.WindowSize = static_cast<uint16_t>(window);
        o.Piece = piece;
        const InflateRun run = Inflate(w.Get(), o);
        EXPECT_EQ(run.Result, INFL_INVALID_DATA);
        EXPECT_EQ(run.Output, Bytes(expect.begin(), expect.begin() + 2 * window));
      }
    }
  }
}

// The rounds of the window go through the decoder's memory again and again; in each round that
// starts over at the beginning of that memory, the round before is copied in front of it only as
// far back as matches reach, so the first matches of every round reach farther and farther, up to
// a whole window, with literals and short matches between them (which the code loops take)
// and reads of every size. A distance one byte beyond the window there is invalid.
TEST(InflateLongBlock, MatchesEarlyInEveryRoundReachFartherAndFarther) {
  for (unsigned window : {32768u, 4096u}) {
    for (bool beyond : {false, true}) {
      std::mt19937 rng(window + beyond);
      BitWriter w;
      Bytes expect;
      w.Bits(1, 1).Bits(1, 2);  // final fixed block
      auto literals = [&](unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
          const auto v = static_cast<uint8_t>(rng());
          w.FixedLiteral(v);
          expect.push_back(v);
        }
      };
      literals(window);
      std::size_t valid = 0;  // output before the invalid match
      for (std::size_t round = 1; round < 20; ++round) {
        for (unsigned reach : {17u, window / 40, window / 8, window / 8 + 150, window * 3 / 8, window * 3 / 4, window - 3,
                               window}) {
          literals(1 + static_cast<unsigned>(rng() % 3));
          FixedMatch(w, expect, 3 + static_cast<unsigned>(rng() % 60), reach);
          FixedMatch(w, expect, 3 + static_cast<unsigned>(rng() % 9), 1 + static_cast<unsigned>(rng() % 30));
        }
        if (beyond && round == 17 && window < 32768) {
          valid = expect.size();
          FixedMatch(w, expect, 10, window + 1);
        }
        while (expect.size() < (round + 1) * window) {
          if (rng() % 4 == 0)
            FixedMatch(w, expect, 3 + static_cast<unsigned>(rng() % 20), 1 + static_cast<unsigned>(rng() % 200));
          else
            literals(1);
        }
      }
      w.FixedLiteral(256);
      if (beyond && valid == 0) continue;  // no distance beyond a window of 32 KiB
      const Bytes stream = w.Get();
      for (std::size_t piece : {SIZE_MAX, std::size_t{1}, std::size_t{700}}) {
        SCOPED_TRACE("window " + std::to_string(window) + " beyond " + std::to_string(beyond) + " piece " +
                     std::to_string(piece));
        InflateOptions o;
        o.WindowSize = static_cast<uint16_t>(window);
        o.InBufSize = piece == 700 ? 1024 : 65528;
        o.Piece = piece;
        const InflateRun run = Inflate(stream, o);
        if (beyond) {
          EXPECT_EQ(run.Result, INFL_INVALID_DATA);
          EXPECT_EQ(run.Output, Bytes(expect.begin(), expect.begin() + static_cast<std::ptrdiff_t>(valid / window * window)));
        } else {
          ASSERT_EQ(run.Result, 0);
          EXPECT_TRUE(run.Output == expect);
        }
      }
    }
  }
}

// Stored blocks of every size class between compressed ones whose matches reach back as far as
// the window goes, into the stored data and past it: the bytes handed on straight from the
// input buffer are also the history of what follows, whatever the reads and the window size.
TEST(InflateLongBlock, StoredDataHandedOnKeepsTheHistoryForLaterMatches) {
  for (unsigned window : {32768u, 1024u, 16u}) {
    std::mt19937 rng(window);
    BitWriter w;
    Bytes expect;
    auto literals = [&](unsigned n) {
      for (unsigned i = 0; i < n; ++i) {
        const auto v = static_cast<uint8_t>(rng());
        w.FixedLiteral(v);
        expect.push_back(v);
      }
    };
    auto stored = [&](unsigned n) {
      w.Bits(0, 1).Bits(0, 2).Align().Bits(n, 16).Bits(~n & 0xFFFFu, 16);
      Bytes data(n);
      for (auto& b : data) b = static_cast<uint8_t>(rng());
      w.Raw(data);
      expect.insert(expect.end(), data.begin(), data.end());
    };
    auto fixed = [&](bool final) {
      w.Bits(final ? 1 : 0, 1).Bits(1, 2);
      literals(1 + rng() % 4);
      for (unsigned k = 0; k < 6; ++k) {
        const auto reach = static_cast<unsigned>(std::min<std::size_t>(window, expect.size()));
        for (unsigned distance : {reach, reach - static_cast<unsigned>(rng() % (reach / 2 + 1)), 1 + static_cast<unsigned>(rng() % 8)})
          FixedMatch(w, expect, 3 + static_cast<unsigned>(rng() % 40), std::max(distance, 1u));
      }
      w.FixedLiteral(256);
    };
    fixed(false);
    for (unsigned n : {65535u, 20000u, 16383u, 16383u, 16383u, 5u, 40000u, 1u, 0u, 16383u, 16383u, 16383u, 16383u, 16383u})
      stored(n);
    for (unsigned k = 0; k < 300; ++k) stored(static_cast<unsigned>(rng() % 4));
    stored(3000);
    for (unsigned k = 0; k < 80; ++k) stored(20 + static_cast<unsigned>(rng() % 40));
    stored(5000);
    for (unsigned k = 0; k < 500; ++k) stored(0);
    // Tiny and short stored blocks on the way: reads that bring less than a window of data.
    for (unsigned k = 0; k < 300; ++k) stored(static_cast<unsigned>(rng() % 4));
    stored(3000);
    for (unsigned k = 0; k < 80; ++k) stored(20 + static_cast<unsigned>(rng() % 40));
    stored(5000);
    for (unsigned k = 0; k < 500; ++k) stored(0);
    fixed(false);
    for (unsigned round = 0; round < 8; ++round) {
      stored(1000 + static_cast<unsigned>(rng() % 40000));
      if (round % 3 == 0) fixed(false);
    }
    fixed(true);
    const Bytes stream = w.Get();
    for (std::size_t piece : {SIZE_MAX, std::size_t{40000}, std::size_t{1100}, std::size_t{700}}) {
      SCOPED_TRACE("window " + std::to_string(window) + " piece " + std::to_string(piece));
      InflateOptions o;
      o.WindowSize = static_cast<uint16_t>(window);
      o.InBufSize = piece == 700 ? 1024 : 65528;
      o.Piece = piece;
      const InflateRun run = Inflate(stream, o);
      ASSERT_EQ(run.Result, 0);
      EXPECT_TRUE(run.Output == expect);
      EXPECT_EQ(run.Consumed(), stream.size());
      EXPECT_TRUE(run.StateConsistent);
      EXPECT_TRUE(run.WholeWindows(window));
      if (piece == SIZE_MAX) {
        EXPECT_NE(std::count(run.FromInput.begin(), run.FromInput.end(), true), 0);
      }
    }
  }
}

// A stream that fails after long stored data has handed on whole windows only, the same ones
// whatever the reads: what it gives before the fault does not depend on how its input comes.
TEST(InflateLongBlock, AFaultAfterStoredDataLeavesTheSameWholeWindowsAnyRead) {
  for (unsigned window : {32768u, 1024u}) {
    std::mt19937 rng(window + 1);
    BitWriter w;
    for (unsigned n : {65535u, 16383u, 16383u, 16383u, 777u}) {
      w.Bits(0, 1).Bits(0, 2).Align().Bits(n, 16).Bits(~n & 0xFFFFu, 16);
      Bytes data(n);
      for (auto& b : data) b = static_cast<uint8_t>(rng());
      w.Raw(data);
    }
    w.Bits(1, 1).Bits(3, 2);  // block type 3
    const Bytes stream = w.Get();
    Bytes first;
    for (std::size_t piece : {SIZE_MAX, std::size_t{40000}, std::size_t{1}}) {
      SCOPED_TRACE("window " + std::to_string(window) + " piece " + std::to_string(piece));
      InflateOptions o;
      o.WindowSize = static_cast<uint16_t>(window);
      o.Piece = piece;
      const InflateRun run = Inflate(stream, o);
      EXPECT_EQ(run.Result, INFL_INVALID_BLOCK);
      EXPECT_EQ(run.Output.size() % window, 0u);
      EXPECT_TRUE(run.WholeWindows(window));
      if (piece == SIZE_MAX) {
        first = run.Output;
        EXPECT_NE(std::count(run.FromInput.begin(), run.FromInput.end(), true), 0);
      } else {
        EXPECT_TRUE(run.Output == first);
      }
    }
  }
}

}  // namespace
}  // namespace kestrane::test
