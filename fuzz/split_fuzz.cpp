// libFuzzer target for INFL_DECODEBUFFER in pieces: arbitrary bytes as a DEFLATE stream, cut
// into pieces of a size taken from the first input bytes, with wrong guesses now and then and
// up to four threads. Traps unless the result, the output, its calls (where INFL_READDATA hands
// no stored data on from its input buffer, in runs of its own) and the left-over input are those
// of INFL_READDATA with reads of the same size, and the check value the library sums over the
// pieces' output that of the bytes handed on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kestrane.h"

namespace {

constexpr std::size_t OutputLimit = std::size_t{16} << 20;

struct Reader {
  INFL_RECORD Record;  // first: the callbacks find the reader from the record
  const uint8_t* Data;
  std::size_t Size;
  std::size_t Position;
  std::vector<uint8_t> Output;
  std::vector<std::size_t> Calls;
  bool FromInput;  // a write offered stored data from the input buffer
};

uint16_t Read(INFL_RECORD* r) {
  auto& s = *reinterpret_cast<Reader*>(r);
  std::size_t n = s.Size - s.Position;
  if (n > r->InCount) n = r->InCount;
  if (n != 0) std::memcpy(r->InData, s.Data + s.Position, n);
  s.Position += n;
  return static_cast<uint16_t>(n);
}

// Enough: a runaway stream stops at the same byte whatever the sizes of the calls.
uint16_t Keep(std::vector<uint8_t>& output, std::vector<std::size_t>& calls, const uint8_t* data, std::size_t count) {
  if (count == 0) __builtin_trap();
  const std::size_t n = std::min(count, OutputLimit - output.size());
  output.insert(output.end(), data, data + n);
  calls.push_back(count);
  return n < count ? 9 : 0;
}

uint16_t Write(INFL_RECORD* r) {
  auto& s = *reinterpret_cast<Reader*>(r);
  if (r->OutData != r->Window) s.FromInput = true;
  return Keep(s.Output, s.Calls, r->OutData, r->OutCount);
}

struct Collected {
  std::vector<uint8_t> Output;
  std::vector<std::size_t> Calls;
};

uint16_t Collect(void* user, const uint8_t* data, std::size_t count) {
  auto& c = *static_cast<Collected*>(user);
  return Keep(c.Output, c.Calls, data, count);
}

// A check value that joins: each byte moves the value on by one multiplication (mod 2^32), so
// that a run's value moves on over the next run's length by the multiplier's power.
constexpr uint32_t Multiplier = 0x01000193u;
uint32_t Sum(uint32_t value, const uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) value = value * Multiplier + data[i];
  return value;
}
uint32_t Join(uint32_t first, uint32_t second, uint64_t secondCount) {
  uint32_t power = 1, base = Multiplier;
  for (uint64_t n = secondCount; n != 0; n >>= 1, base *= base)
    if ((n & 1) != 0) power *= base;
  return first * power + second;
}

}  // namespace

#ifndef KESTRANE_SPLIT_FUZZ_ENTRY
#define KESTRANE_SPLIT_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KESTRANE_SPLIT_FUZZ_ENTRY(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const uint64_t pieceSize = uint64_t{64} << (data[0] % 12);
  const auto inBufSize = static_cast<uint16_t>(1024 + (data[1] * 257) % (65528 - 1024 + 1));
  const uint32_t flags = INFL_SPLIT_ALWAYS | ((data[2] & 1) != 0 ? INFL_SPLIT_WRONG_GUESSES : 0);
  const uint32_t threads = 1 + ((data[2] >> 1) & 3);
  data += 3;
  size -= 3;

  Reader reader{};
  reader.Data = data;
  reader.Size = size;
  reader.Record.ReadProc = Read;
  reader.Record.WriteProc = Write;
  reader.Record.InBufSize = inBufSize;
  reader.Record.WindowSize = 32768;
  const uint16_t expected = INFL_READDATA(&reader.Record);
  uint8_t left[4];
  std::memcpy(left, &reader.Record.InData, 4);

  Collected got;
  INFL_BUFFER job{};
  job.Data = data;
  job.Size = size;
  job.Output = Collect;
  job.User = &got;
  job.InBufSize = inBufSize;
  job.Threads = threads;
  job.PieceSize = pieceSize;
  job.Flags = flags | INFL_BUFFER_SUM;
  job.SumProc = Sum;
  job.JoinProc = Join;
  job.Sum = 0;
  const uint16_t result = INFL_DECODEBUFFER(&job);
  if (result != expected || got.Output != reader.Output || (!reader.FromInput && got.Calls != reader.Calls))
    __builtin_trap();
  if (job.Fetched != reader.Position || job.InCount != reader.Record.InCount) __builtin_trap();
  if (std::memcmp(job.Left, left, job.InCount < 4 ? job.InCount : 4) != 0) __builtin_trap();
  if (result != 9 && job.Sum != Sum(0, got.Output.data(), got.Output.size())) __builtin_trap();
  return 0;
}
