// KESTRANE against zlib's deflate on many random inputs: every level and strategy, small and
// large windows, input delivered in pieces from one byte to everything, bytes after the stream,
// and the same streams cut short.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "Harness.h"

namespace kestrane::test {
namespace {

// Content of a few kinds: runs, text-like words, smooth values with noise, random bytes.
Bytes Content(std::mt19937& rng, unsigned kind, std::size_t size) {
  Bytes b(size);
  std::uniform_int_distribution<int> byte(0, 255);
  switch (kind % 4) {
    case 0:
      for (std::size_t i = 0; i < size;) {
        const auto v = static_cast<uint8_t>(byte(rng));
        for (std::size_t n = 1 + static_cast<std::size_t>(byte(rng)) % 300; n-- > 0 && i < size;) b[i++] = v;
      }
      break;
    case 1: {
      static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "a ", "lazy ", "dog. ", "PNG ",
                                    "chunk ", "\n"};
      for (std::size_t i = 0; i < size;)
        for (const char* w = words[byte(rng) % 12]; *w != 0 && i < size; ++w) b[i++] = static_cast<uint8_t>(*w);
      break;
    }
    case 2:
      for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i / 97 + static_cast<std::size_t>(byte(rng) % 9));
      break;
    default:
      for (auto& v : b) v = static_cast<uint8_t>(byte(rng));
  }
  return b;
}

TEST(InflateDifferential, MatchesZlibForAnyLevelStrategyWindowAndReadSize) {
  std::mt19937 rng(1951);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  const std::size_t sizes[] = {0, 1, 7, 300, 4096, 33000, 140000};
  const std::size_t pieces[] = {SIZE_MAX, 1, 3, 1000};
  int round = 0;
  for (std::size_t size : sizes) {
    for (int level = 0; level <= 9; ++level) {
      const unsigned kind = static_cast<unsigned>(round);
      const int strategy = strategies[round % 5];
      // Small windows now and then: zlib keeps its distances within them.
      const int windowBits = round % 3 == 0 ? 10 : 15;
      ++round;
      const Bytes data = Content(rng, kind, size);
      const Bytes trailer = Content(rng, 3, static_cast<std::size_t>(round % 7));
      Bytes stream = ZlibDeflate(data, level, strategy, windowBits);
      stream.insert(stream.end(), trailer.begin(), trailer.end());
      for (std::size_t piece : pieces) {
        SCOPED_TRACE("size " + std::to_string(size) + " level " + std::to_string(level) + " kind " +
                     std::to_string(kind % 4) + " strategy " + std::to_string(strategy) + " piece " +
                     std::to_string(piece));
        InflateOptions o;
        o.WindowSize = static_cast<uint16_t>(1u << windowBits);
        o.InBufSize = piece == 3 ? 1024 : 65528;
        o.Piece = piece;
        const InflateRun run = Inflate(stream, o);
        ASSERT_EQ(run.Result, INFL_OK);
        ASSERT_TRUE(run.Output == data);
        // The stream ends where zlib's ends, whatever the reads; what was left over is in InData.
        EXPECT_EQ(run.Consumed(), stream.size() - trailer.size());
        const std::size_t tail = std::min<std::size_t>(4, run.InCount);
        EXPECT_TRUE(std::equal(run.Tail, run.Tail + tail, trailer.begin()));
        if (piece == SIZE_MAX) {
          EXPECT_EQ(run.InCount, trailer.size());
        }
        EXPECT_TRUE(run.WholeWindows(o.WindowSize));
        EXPECT_TRUE(run.StateConsistent);
        EXPECT_TRUE(run.Freed);
      }
    }
  }
}

// Cut anywhere, a stream never decodes as a success, never calls the reader after it reported
// the end, and what it delivered is a prefix of the data.
TEST(InflateDifferential, StreamsCutShortFailWithAPrefixOfTheData) {
  std::mt19937 rng(1950);
  for (unsigned kind = 0; kind < 4; ++kind) {
    for (int level : {0, 1, 6, 9}) {
      const Bytes data = Content(rng, kind, 5000);
      const Bytes stream = ZlibDeflate(data, level, kind == 2 ? Z_FIXED : Z_DEFAULT_STRATEGY, 10);
      for (std::size_t cut = 0; cut < stream.size(); cut += 1 + cut / 8) {
        for (std::size_t piece : {SIZE_MAX, std::size_t{1}}) {
          SCOPED_TRACE("kind " + std::to_string(kind) + " level " + std::to_string(level) + " cut " + std::to_string(cut));
          InflateOptions o;
          o.WindowSize = 1024;
          o.Piece = piece;
          const InflateRun run = Inflate(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)), o);
          EXPECT_TRUE(run.Result == INFL_INPUT_ENDED || run.Result == INFL_INVALID_DATA || run.Result == INFL_INVALID_BLOCK)
              << run.Result;
          ASSERT_LE(run.Output.size(), data.size());
          EXPECT_TRUE(std::equal(run.Output.begin(), run.Output.end(), data.begin()));
          EXPECT_FALSE(run.ReadAfterEnd);
          if (run.Result == INFL_INPUT_ENDED) {
            EXPECT_EQ(run.InCount, 0);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrane::test
