// INFL_DECODEBUFFER against INFL_READDATA with reads of the same size: result, bytes, left-over
// count and bytes, and the bytes the reads would have delivered, for whole, cut and trailed
// streams; and the output callback's refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Harness.h"

namespace kestrane::test {
namespace {

// Doubles as the callback's user data, so one pointer reaches both the collected output and the
// call counter.
struct BufferRun {
  uint16_t Result = 0xFFFF;
  Bytes Output;
  INFL_BUFFER Job{};
  int RefuseAt = -1;  // 0-based output call that returns 9
  int Calls = 0;
};

// Keeps the bytes before deciding, so Output includes a refused piece. The counter is compared
// before it goes up: with RefuseAt 1 the first call compares 0 and returns 0, the second compares
// 1 and returns 9. The default -1 matches no call.
uint16_t Collect(void* user, const uint8_t* data, size_t count) {
  auto& run = *static_cast<BufferRun*>(user);
  EXPECT_GT(count, 0u);
  run.Output.insert(run.Output.end(), data, data + count);
  return run.Calls++ == run.RefuseAt ? 9 : 0;
}

BufferRun DecodeBuffer(const Bytes& input, uint16_t inBufSize, uint32_t threads = 1, uint32_t flags = 0,
                       int refuseAt = -1) {
  BufferRun run;
  run.RefuseAt = refuseAt;
  run.Job.Data = input.data();
  run.Job.Size = input.size();
  run.Job.Output = Collect;
  run.Job.User = &run;
  run.Job.InBufSize = inBufSize;
  run.Job.Threads = threads;
  run.Job.Flags = flags;
  run.Result = INFL_DECODEBUFFER(&run.Job);
  return run;
}

// A slow ramp with noise of 0 to 12, repeatable for a given seed: byte 422 is 2 plus noise, so 2
// to 14.
Bytes Smooth(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i / 211 + rng() % 13);
  return b;
}

TEST(InflateBuffer, GivesWhatReadDataGivesWithReadsOfTheSameSize) {
  const Bytes data = Smooth(300000, 7);
  const Bytes whole = ZlibDeflate(data, 6);
  Bytes trailed = whole;
  trailed.insert(trailed.end(), {1, 2, 3, 4, 5, 6, 7});
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  const Bytes stored = ZlibDeflate(data, 0);
  // Not made by a compressor: whatever result and partial output one entry point gives for it, the
  // other must give too.
  const Bytes junk = Smooth(5000, 3);
  const Bytes* inputs[] = {&whole, &trailed, &cut, &stored, &junk};
  for (const Bytes* input : inputs) {
    for (uint16_t size : {uint16_t{1024}, uint16_t{4099}, uint16_t{65528}}) {
      SCOPED_TRACE("input of " + std::to_string(input->size()) + " bytes, reads of " + std::to_string(size));
      InflateOptions options;
      options.InBufSize = size;
      // Piece keeps its default, so each read fills the buffer while input lasts. Shorter reads
      // would make Delivered incomparable with Fetched.
      const InflateRun expected = Inflate(*input, options);
      const BufferRun got = DecodeBuffer(*input, size);
      EXPECT_EQ(got.Result, expected.Result);
      EXPECT_EQ(got.Output, expected.Output);
      EXPECT_EQ(got.Job.InCount, expected.InCount);
      // Tail holds four bytes, and only the first InCount of them are left-over input.
      EXPECT_EQ(0, std::memcmp(got.Job.Left, expected.Tail, std::min<unsigned>(expected.InCount, 4)));
      EXPECT_EQ(got.Job.Fetched, expected.Delivered);
    }
  }
}

TEST(InflateBuffer, EndsWithTheOutputsRefusalAndRefusesBadReadSizes) {
  const Bytes input = ZlibDeflate(Smooth(200000, 5), 6);
  const BufferRun refused = DecodeBuffer(input, 65528, 1, 0, 1);
  EXPECT_EQ(refused.Result, 9);
  // The refused second call must also be the last one.
  EXPECT_EQ(refused.Calls, 2);
  EXPECT_EQ(DecodeBuffer(input, 1023).Result, INFL_BAD_BUFSIZE);
  EXPECT_EQ(DecodeBuffer(input, 65529).Result, INFL_BAD_BUFSIZE);
}

}  // namespace
}  // namespace kestrane::test
