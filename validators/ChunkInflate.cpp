#include "validators/ChunkInflate.h"

#include <algorithm>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "zlibcheck/InflateRun.h"
#include "zlibcheck/ZlibHeader.h"

namespace quillet {

namespace {

constexpr int32_t kAdlerBytes = 4;

}  // namespace

uint16_t ChunkRestRun::Read(uint8_t* out, uint16_t wanted) {
  // Returning 0 tells the decoder that its input has ended; a failed read gives the same answer.
  if (chunk_.Remaining <= kAdlerBytes) return 0;
  const auto count = static_cast<uint16_t>(std::min<int32_t>(wanted, chunk_.Remaining - kAdlerBytes));
  if (count == 0) return 0;
  return ctx_.ReadData(out, count, chunk_) ? count : 0;
}

bool ChunkRestRun::Png3Mode() const { return ctx_.Png3; }

void ChunkRestRun::Report(Severity severity, std::string_view text) { ctx_.AddMessage(result_, severity, text, chunk_); }

bool ReadStoredAdler(CheckContext& ctx, tChunk& chunk, uint32_t& stored) {
  while (chunk.Remaining > kAdlerBytes) {
    const auto count = static_cast<uint16_t>(std::min<int32_t>(chunk.Remaining - kAdlerBytes, ReadBufferSize));
    if (!ctx.ReadData(ctx.ReadBuffer.data(), count, chunk)) return false;
  }
  uint8_t storedBytes[kAdlerBytes];
  if (!ctx.ReadData(storedBytes, kAdlerBytes, chunk)) return false;
  stored = BigEndian32(storedBytes);
  return true;
}

bool ReadStreamAdler(CheckContext& ctx, tChunk& chunk, const InflateRun& run, int32_t fetched, uint32_t& stored) {
  if (!run.TrailingIsWarning || run.Code() != 0 || run.LeftOver <= 0) return ReadStoredAdler(ctx, chunk, stored);
  // Bytes after the end of the deflate data: the `fetched` ones the decoder took (the first four
  // of them in LeftBytes), then the chunk's unread rest, whose last four it was never given.
  uint8_t end[kAdlerBytes] = {};
  uint8_t last[kAdlerBytes] = {};
  const int32_t have = std::clamp<int32_t>(fetched, 0, kAdlerBytes);
  std::copy(run.LeftBytes, run.LeftBytes + have, end);
  const int32_t unread = chunk.Remaining;
  if (have == kAdlerBytes || have + unread >= 2 * kAdlerBytes) {
    if (have < kAdlerBytes && !ctx.ReadData(end + have, static_cast<uint16_t>(kAdlerBytes - have), chunk)) return false;
    uint32_t atChunkEnd = 0;
    if (!ReadStoredAdler(ctx, chunk, atChunkEnd)) return false;
    for (int i = 0; i < kAdlerBytes; ++i) last[i] = static_cast<uint8_t>(atChunkEnd >> (24 - 8 * i));
  } else {
    // Fewer than eight bytes after the stream: the two places overlap.
    uint8_t tail[2 * kAdlerBytes] = {};
    std::copy(end, end + have, tail);
    if (!ctx.ReadData(tail + have, static_cast<uint16_t>(unread), chunk)) return false;
    const int32_t total = have + unread;
    std::copy(tail, tail + kAdlerBytes, end);
    std::copy(tail + total - kAdlerBytes, tail + total, last);
  }
  // Where the stream ends, unless the encoder put its spare bytes before the Adler-32 and the
  // chunk's last four bytes are the ones that match.
  stored = BigEndian32(end);
  if (stored != run.Adler() && BigEndian32(last) == run.Adler()) stored = BigEndian32(last);
  return true;
}

InflateOutcome InflateChunkRest(CheckContext& ctx, tChunk& chunk, Verdict& result, int64_t cap, const char* what,
                                const InflateSink& sink, const std::function<void()>& streamEnded) {
  InflateOutcome out;
  if (chunk.Remaining < 2) {
    ctx.AddMessage(result, SevError, "Missing CMF/FLG bytes.", chunk);
    return out;
  }
  uint8_t header[2];
  if (!ctx.ReadData(header, 2, chunk)) {
    out.End = InflateEnd::Stop;
    return out;
  }
  Verdict headerResult;
  CheckZlibHeader(ctx, chunk, BigEndian16(header), headerResult);
  result.Lower(headerResult);
  if (chunk.Remaining < 1 + kAdlerBytes) {
    ctx.AddMessage(result, SevError, "Too few bytes left (invalid compressed data).", chunk);
    return out;
  }

  ChunkRestRun run(ctx, chunk, result, sink);
  run.Cap = cap;
  run.What = what;
  run.Run();
  out.Inflated = run.Size();
  if (streamEnded) streamEnded();
  if (run.CapReached()) {
    run.ReportCap();
    out.End = InflateEnd::Capped;
    return out;
  }
  if (run.Stopped()) {
    out.End = InflateEnd::Stopped;
    return out;
  }

  // Input the library never asked for may still lie before the Adler-32: it is left over too.
  const int32_t fetched = run.LeftOver;
  run.LeftOver = WrapAdd(run.LeftOver, std::max<int32_t>(chunk.Remaining - kAdlerBytes, 0));
  const bool decodedClean = run.Code() == 0 && run.LeftOver == 0;
  run.ReportResult(0);
  run.ReportSize();

  uint32_t stored = 0;
  if (!ReadStreamAdler(ctx, chunk, run, fetched, stored)) {
    out.End = InflateEnd::Stop;
    return out;
  }
  run.ReportAdler(stored);
  out.End = InflateEnd::Done;
  out.Decoded = run.Code() == 0;
  out.Clean = decodedClean && stored == run.Adler() && headerResult.Worst >= SevNotice;
  return out;
}

}  // namespace quillet
