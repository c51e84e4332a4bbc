// INFL_DECODEBUFFER in pieces against INFL_READDATA with reads of the same size: the result,
// the bytes and their output calls, the left-over count and bytes and the bytes fetched, for
// streams of every level and strategy cut into pieces from a few KB up, with wrong guesses,
// with expected starts right and wrong, cut short, trailed, damaged and refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "Harness.h"

extern "C" int SplitFuzzOne(const uint8_t* data, std::size_t size);

namespace kestrane::test {
namespace {

struct SplitRun {
  uint16_t Result = 0xFFFF;
  Bytes Output;
  std::vector<std::size_t> Calls;
  int RefuseAt = -1;
  INFL_BUFFER Job{};
};

uint16_t Collect(void* user, const uint8_t* data, size_t count) {
  auto& run = *static_cast<SplitRun*>(user);
  run.Output.insert(run.Output.end(), data, data + count);
  run.Calls.push_back(count);
  return static_cast<int>(run.Calls.size()) - 1 == run.RefuseAt ? 7 : 0;
}

struct SplitOptions {
  uint16_t InBufSize = 65528;
  uint32_t Threads = 1;
  uint64_t PieceSize = 0;
  uint32_t Flags = INFL_SPLIT_ALWAYS;
  std::vector<uint64_t> Starts;
  int RefuseAt = -1;
};

SplitRun DecodeSplit(const Bytes& input, const SplitOptions& o) {
  SplitRun run;
  run.RefuseAt = o.RefuseAt;
  run.Job.Data = input.data();
  run.Job.Size = input.size();
  run.Job.Output = Collect;
  run.Job.User = &run;
  run.Job.InBufSize = o.InBufSize;
  run.Job.Threads = o.Threads;
  run.Job.PieceSize = o.PieceSize;
  run.Job.Flags = o.Flags;
  run.Job.Starts = o.Starts.empty() ? nullptr : o.Starts.data();
  run.Job.StartCount = static_cast<uint32_t>(o.Starts.size());
  // Every run sums its output too: the value joined from the pieces' equals the whole's.
  run.Job.Flags |= INFL_BUFFER_SUM;
  run.Job.SumProc = [](uint32_t value, const uint8_t* data, size_t count) {
    return static_cast<uint32_t>(adler32_z(value, data, count));
  };
  run.Job.JoinProc = [](uint32_t first, uint32_t second, uint64_t count) {
    return static_cast<uint32_t>(adler32_combine64(first, second, static_cast<z_off64_t>(count)));
  };
  run.Job.Sum = 1;
  run.Result = INFL_DECODEBUFFER(&run.Job);
  return run;
}

// Decodes in pieces and in order and expects the same of both; the split run, for more checks.
SplitRun ExpectSameAsInOrder(const Bytes& input, const SplitOptions& o) {
  InflateOptions io;
  io.InBufSize = o.InBufSize;
  io.RefuseWrite = o.RefuseAt;
  const InflateRun expected = Inflate(input, io);
  SplitRun got = DecodeSplit(input, o);
  EXPECT_EQ(got.Result, expected.Result);
  EXPECT_TRUE(got.Output == expected.Output) << got.Output.size() << " bytes, expected " << expected.Output.size();
  // The same calls too, unless the decoding in order handed stored data on from its input,
  // in runs of its own.
  if (std::find(expected.FromInput.begin(), expected.FromInput.end(), true) == expected.FromInput.end()) {
    EXPECT_EQ(got.Calls, expected.Writes);
  }
  EXPECT_EQ(got.Job.InCount, expected.InCount);
  EXPECT_EQ(0, std::memcmp(got.Job.Left, expected.Tail, std::min<unsigned>(expected.InCount, 4)));
  EXPECT_EQ(got.Job.Fetched, expected.Delivered);
  if (o.RefuseAt < 0) {
    EXPECT_EQ(got.Job.Sum, adler32_z(1, got.Output.data(), got.Output.size()));
  }
  return got;
}

// Content like filtered image rows: smooth values with noise, now and then a flat stretch or
// a repeat of the row before.
Bytes Rows(std::size_t size, unsigned seed, unsigned noise = 23) {
  std::mt19937 rng(seed);
  Bytes b(size);
  const std::size_t row = 1500;
  for (std::size_t i = 0; i < size; ++i) {
    const auto r = static_cast<unsigned>(rng());
    if (i >= row && r % 7 == 0) b[i] = b[i - row];
    else b[i] = static_cast<uint8_t>(i / 101 % 200 + r % noise);
  }
  return b;
}

Bytes Text(std::size_t size, unsigned seed) {
  static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "a ", "lazy ", "dog. ", "\n"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size)
    for (const char* w = words[rng() % 10]; *w != 0 && b.size() < size; ++w) b.push_back(static_cast<uint8_t>(*w));
  return b;
}

TEST(InflateSplit, EveryLevelAndStrategyInPiecesOfAnySizeGivesWhatTheDecodingInOrderGives) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  const std::size_t sizes[] = {0, 300, 70000, 400000};
  int round = 0;
  for (std::size_t size : sizes) {
    for (int level = 0; level <= 9; ++level, ++round) {
      const int strategy = strategies[round % 5];
      const Bytes data = round % 2 == 0 ? Rows(size, static_cast<unsigned>(round)) : Text(size, static_cast<unsigned>(round));
      Bytes stream = ZlibDeflate(data, level, strategy, round % 3 == 0 ? 10 : 15);
      const Bytes trailer(static_cast<std::size_t>(round % 7), 0x5A);
      stream.insert(stream.end(), trailer.begin(), trailer.end());
      for (uint64_t piece : {uint64_t{2000}, uint64_t{5000}, uint64_t{17000}, uint64_t{0}}) {
        for (uint32_t flags : {0u, unsigned{INFL_SPLIT_WRONG_GUESSES}}) {
          SplitOptions o;
          o.PieceSize = piece;
          o.Flags |= flags;
          o.Threads = round % 2 == 0 ? 1 : 3;
          o.InBufSize = round % 4 < 2 ? 1024 : 65528;
          SCOPED_TRACE("size " + std::to_string(size) + " level " + std::to_string(level) + " strategy " +
                       std::to_string(strategy) + " piece " + std::to_string(piece) + " flags " + std::to_string(o.Flags));
          const SplitRun run = ExpectSameAsInOrder(stream, o);
          ASSERT_EQ(run.Result, INFL_OK);
        }
      }
    }
  }
}

TEST(InflateSplit, PiecesAreConfirmedAndWrongGuessesRedone) {
  const Bytes stream = ZlibDeflate(Rows(2000000, 3), 6);
  SplitOptions o;
  o.PieceSize = 40000;
  o.Threads = 4;
  const SplitRun right = ExpectSameAsInOrder(stream, o);
  EXPECT_GT(right.Job.Pieces, stream.size() / 40000 / 2);
  o.Flags |= INFL_SPLIT_WRONG_GUESSES;
  const SplitRun wrong = ExpectSameAsInOrder(stream, o);
  EXPECT_GT(wrong.Job.Redone, 0u);
  EXPECT_GT(wrong.Job.Pieces, 0u);
}

// Streams cut short, with junk after them, and with bytes changed anywhere: whatever the
// damage, the decoding in pieces gives the same result, output and left-over input.
TEST(InflateSplit, DamagedStreamsEndAsInOrder) {
  const Bytes data = Rows(600000, 9, 60);
  const Bytes stream = ZlibDeflate(data, 9);
  std::mt19937 rng(77);
  std::vector<Bytes> inputs;
  for (std::size_t cut : {stream.size() / 3, stream.size() / 2 + 1, stream.size() - 1, stream.size() - 5})
    inputs.emplace_back(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
  Bytes trailed = stream;
  for (int i = 0; i < 3000; ++i) trailed.push_back(static_cast<uint8_t>(rng()));
  inputs.push_back(trailed);
  for (int k = 0; k < 12; ++k) {
    Bytes damaged = stream;
    damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    inputs.push_back(damaged);
  }
  // Stored data between compressed data, the decoding in order hands on from its input in runs
  // of its own: damaged after it.
  {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes mixed(data.size() + 10000);
    z.next_out = mixed.data();
    z.avail_out = static_cast<uInt>(mixed.size());
    const std::size_t part = data.size() / 4;
    for (int k = 0; k < 4; ++k) {
      z.next_in = const_cast<Bytef*>(data.data() + static_cast<std::size_t>(k) * part);
      z.avail_in = static_cast<uInt>(part);
      deflateParams(&z, k == 1 || k == 2 ? 0 : 6, Z_DEFAULT_STRATEGY);
      deflate(&z, k == 3 ? Z_FINISH : Z_NO_FLUSH);
    }
    mixed.resize(z.total_out);
    deflateEnd(&z);
    inputs.push_back(mixed);
    mixed[mixed.size() - 2000] ^= 0x10;
    inputs.push_back(mixed);
  }
  // A distance reaching before the stream's start, in a piece that is not the first.
  Bytes lengthy = ZlibDeflate(Rows(100000, 4), 6);
  inputs.push_back(Bytes(lengthy.begin() + static_cast<std::ptrdiff_t>(lengthy.size() / 2), lengthy.end()));
  for (const Bytes& input : inputs) {
    for (uint16_t readSize : {uint16_t{1024}, uint16_t{4099}}) {
      SplitOptions o;
      o.PieceSize = 8000;
      o.Threads = 2;
      o.InBufSize = readSize;
      o.Flags |= readSize == 1024 ? INFL_SPLIT_WRONG_GUESSES : 0;
      SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes, reads of " + std::to_string(readSize));
      ExpectSameAsInOrder(input, o);
    }
  }
}

// A stream that begins with stored blocks, whole, damaged or going on compressed, gives what
// the decoding in order gives, and stored data alone is not searched for pieces at all.
TEST(InflateSplit, StreamsThatBeginStored) {
  const Bytes data = Rows(1200000, 12);
  const Bytes stored = ZlibDeflate(data, 0);
  Bytes badLength = stored;
  badLength[3] ^= 0x01;  // the first block's NLEN
  Bytes mixed(data.size() + 10000);
  {
    z_stream z{};
    deflateInit2(&z, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_out = mixed.data();
    z.avail_out = static_cast<uInt>(mixed.size());
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size() / 3);
    deflate(&z, Z_NO_FLUSH);
    deflateParams(&z, 6, Z_DEFAULT_STRATEGY);
    z.avail_in = static_cast<uInt>(data.size() - data.size() / 3);
    deflate(&z, Z_FINISH);
    mixed.resize(z.total_out);
    deflateEnd(&z);
  }
  const Bytes cut(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2));
  for (const Bytes* input : std::initializer_list<const Bytes*>{&stored, &badLength, &cut, &mixed}) {
    SCOPED_TRACE("input of " + std::to_string(input->size()) + " bytes");
    SplitOptions o;
    o.PieceSize = 40000;
    o.Threads = 4;
    const SplitRun run = ExpectSameAsInOrder(*input, o);
    if (input != &mixed) {
      EXPECT_EQ(run.Job.Pieces + run.Job.Redone, 0u);
    }
  }
}

TEST(InflateSplit, RefusedOutputEndsAsInOrder) {
  const Bytes stream = ZlibDeflate(Rows(500000, 5), 6);
  for (int refuseAt : {0, 3, 14}) {
    SCOPED_TRACE("refused call " + std::to_string(refuseAt));
    SplitOptions o;
    o.PieceSize = 10000;
    o.Threads = 3;
    o.RefuseAt = refuseAt;
    o.InBufSize = 3000;
    const SplitRun run = ExpectSameAsInOrder(stream, o);
    EXPECT_EQ(run.Result, 7);
  }
}

// A writer that cuts its stream at byte boundaries with a full flush tells where the blocks
// after them begin: those starts are taken, wrong ones are not.
TEST(InflateSplit, ExpectedStartsRightAndWrong) {
  const Bytes data = Rows(900000, 11);
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes stream(compressBound(static_cast<uLong>(data.size())) + 1000);
  std::vector<uint64_t> starts;
  z.next_out = stream.data();
  z.avail_out = static_cast<uInt>(stream.size());
  const std::size_t part = data.size() / 3;
  for (std::size_t k = 0; k < 3; ++k) {
    z.next_in = const_cast<Bytef*>(data.data() + k * part);
    z.avail_in = static_cast<uInt>(k == 2 ? data.size() - 2 * part : part);
    ASSERT_NE(deflate(&z, k == 2 ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
    if (k < 2) starts.push_back(z.total_out);
  }
  stream.resize(z.total_out);
  deflateEnd(&z);

  SplitOptions o;
  o.PieceSize = 1u << 20;  // no pieces but the expected ones
  o.Threads = 3;
  o.Starts = starts;
  const SplitRun right = ExpectSameAsInOrder(stream, o);
  EXPECT_EQ(right.Job.Pieces, 2u);
  o.Starts = {starts[0] + 1, starts[1] - 7};
  ExpectSameAsInOrder(stream, o);
}

TEST(InflateSplit, KeptFuzzInputsThroughTheDecodingInPieces) {
  for (const auto& entry : std::filesystem::directory_iterator(KESTRANE_CRASHERS_DIR)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream file(entry.path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The same stream under every piece size and kind of guess the target takes.
    for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{6}, uint8_t{7}}) {
      for (uint8_t piece : {uint8_t{0}, uint8_t{4}}) {
        Bytes input{piece, 0, mode};
        input.insert(input.end(), bytes.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(bytes.size())), bytes.end());
        EXPECT_EQ(SplitFuzzOne(input.data(), input.size()), 0);  // traps on a difference
      }
    }
  }
}

}  // namespace
}  // namespace kestrane::test
