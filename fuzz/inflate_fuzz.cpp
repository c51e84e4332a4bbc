// libFuzzer target for INFL_READDATA: arbitrary bytes as a DEFLATE stream, delivered in pieces of
// an odd size taken from the first input bytes. Checks, and traps on any difference:
//  - InBuf and Window are null after the call and nothing is left over after result 5;
//  - a one-byte-at-a-time reader gives the same result and output, and the stream ends at the
//    same input byte;
//  - where zlib decodes the stream, KESTRANE gives 0, the same bytes, and ends where zlib ends;
//  - the left-over bytes in InData are the input bytes after the stream.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kestrane.h"

namespace {

struct FuzzSession {
  INFL_RECORD Record;  // first: the callbacks find the session from the record
  const uint8_t* Data;
  std::size_t Size;
  std::size_t Position;
  std::size_t Piece;
  std::vector<uint8_t> Output;
};

uint16_t FuzzRead(INFL_RECORD* r) {
  auto& s = *reinterpret_cast<FuzzSession*>(r);
  std::size_t n = s.Size - s.Position;
  if (n > s.Piece) n = s.Piece;
  if (n > r->InCount) n = r->InCount;
  if (n != 0) std::memcpy(r->InData, s.Data + s.Position, n);
  s.Position += n;
  return static_cast<uint16_t>(n);
}

uint16_t FuzzWrite(INFL_RECORD* r) {
  auto& s = *reinterpret_cast<FuzzSession*>(r);
  if (r->OutCount > r->WindowSize) __builtin_trap();  // a window at most, from it or from the input
  // Enough: a runaway stream stops at the same byte whatever the sizes of the writes.
  constexpr std::size_t limit = std::size_t{64} << 20;
  const std::size_t n = std::min<std::size_t>(r->OutCount, limit - s.Output.size());
  s.Output.insert(s.Output.end(), r->OutData, r->OutData + n);
  return n < r->OutCount ? 9 : 0;
}

struct Outcome {
  uint16_t Result;
  std::size_t Consumed;  // bytes delivered minus bytes left over
  uint16_t InCount;
  uint8_t Tail[4];
  std::vector<uint8_t> Output;
};

Outcome RunKestrane(const uint8_t* data, std::size_t size, std::size_t piece, uint16_t inBufSize) {
  FuzzSession s{};
  s.Data = data;
  s.Size = size;
  s.Piece = piece;
  s.Record.ReadProc = FuzzRead;
  s.Record.WriteProc = FuzzWrite;
  s.Record.InBufSize = inBufSize;
  s.Record.WindowSize = 32768;
  Outcome o{};
  o.Result = INFL_READDATA(&s.Record);
  if (s.Record.InBuf != nullptr || s.Record.Window != nullptr) __builtin_trap();
  o.InCount = s.Record.InCount;
  if (o.InCount > s.Position) __builtin_trap();
  o.Consumed = s.Position - o.InCount;
  std::memcpy(o.Tail, &s.Record.InData, 4);
  if (o.Result == INFL_INPUT_ENDED && o.InCount != 0) __builtin_trap();
  if (o.Result == INFL_OK) {
    for (unsigned k = 0; k < 4 && k < o.InCount; ++k)
      if (o.Tail[k] != data[o.Consumed + k]) __builtin_trap();
  }
  o.Output = std::move(s.Output);
  return o;
}

}  // namespace

// The entry point's name; inflate_steps_fuzz.cpp takes this file under another one.
#ifndef KESTRANE_FUZZ_ENTRY
#define KESTRANE_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int KESTRANE_FUZZ_ENTRY(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = data[0] == 0 ? SIZE_MAX : data[0];
  const auto inBufSize = static_cast<uint16_t>(1024 + (data[1] * 257) % (65528 - 1024 + 1));
  data += 2;
  size -= 2;

  const Outcome ours = RunKestrane(data, size, piece, inBufSize);
  const Outcome bytewise = RunKestrane(data, size, 1, 1024);
  if (ours.Result != bytewise.Result || ours.Output != bytewise.Output) __builtin_trap();
  if (ours.Result == INFL_OK && ours.Consumed != bytewise.Consumed) __builtin_trap();

  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  std::vector<uint8_t> expected(65536);
  std::vector<uint8_t> all;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  int rc;
  do {
    z.next_out = expected.data();
    z.avail_out = static_cast<uInt>(expected.size());
    rc = inflate(&z, Z_NO_FLUSH);
    all.insert(all.end(), expected.data(), z.next_out);
  } while (rc == Z_OK && all.size() <= (std::size_t{64} << 20));
  const uInt left = z.avail_in;
  inflateEnd(&z);
  if (rc == Z_STREAM_END && all.size() <= (std::size_t{64} << 20)) {
    if (ours.Result != INFL_OK || ours.Output != all || ours.Consumed != size - left) __builtin_trap();
  }
  return 0;
}
