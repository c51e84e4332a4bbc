#include "validators/ChunkInflate.h"

#include <algorithm>
#include <cstring>

#include "engine/CheckContext.h"
#include "engine/CheckRun.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "kestrane.h"
#include "zlibcheck/Adler32.h"
#include "zlibcheck/ZlibHeader.h"

namespace quillet {

namespace {

constexpr int32_t kAdlerBytes = 4;
constexpr uint16_t kInflateBufSize = 65528;
constexpr uint16_t kInflateWindowSize = 32768;
// Write-callback results that end the decoder early; the library passes them on as its result.
constexpr uint16_t kCapReached = 0xFFF0;
constexpr uint16_t kSinkStopped = 0xFFF1;
constexpr uint16_t kWriteFailed = 0xFFFF;

// What the callbacks need besides the chunk, found through the check state.
struct RunState {
  const InflateSink* Sink;
  int64_t Cap;
  int64_t Inflated;
};

uint16_t RestRead(INFL_RECORD* record) noexcept {
  CheckContext& ctx = CheckContext::FromInflateRecord(record);
  tChunk& chunk = *ctx.State.SourceChunk;
  if (chunk.Remaining <= kAdlerBytes) return 0;
  const auto count = static_cast<uint16_t>(std::min<int32_t>(record->InCount, chunk.Remaining - kAdlerBytes));
  if (count == 0) return 0;
  try {
    return ctx.ReadData(record->InData, count, chunk) ? count : 0;
  } catch (...) {
    return 0;
  }
}

uint16_t RestWrite(INFL_RECORD* record) noexcept {
  CheckContext& ctx = CheckContext::FromInflateRecord(record);
  auto* run = static_cast<RunState*>(ctx.State.InflateRun);
  const uint16_t count = record->OutCount;
  if (count == 0) return 0;
  // Past the cap nothing more is taken: a small chunk must not expand without bound.
  const int64_t room = run->Cap - run->Inflated;
  const auto take = static_cast<uint16_t>(std::min<int64_t>(room, count));
  ctx.State.InflateAdler = AdlerUpdate(ctx.State.InflateAdler, record->OutData, take);
  run->Inflated += take;
  try {
    if (take > 0 && !(*run->Sink)(record->OutData, take)) return kSinkStopped;
  } catch (...) {
    return kWriteFailed;
  }
  return take < count ? kCapReached : 0;
}

}  // namespace

InflateOutcome InflateChunkRest(CheckContext& ctx, tChunk& chunk, uint16_t& result, int64_t cap, const char* what,
                                const InflateSink& sink, const std::function<void()>& streamEnded) {
  CheckState& st = ctx.State;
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
  uint16_t headerResult = SevInfo;
  CheckZlibHeader(ctx, chunk, BigEndian16(header), headerResult);
  if (headerResult < result) result = headerResult;
  if (chunk.Remaining < 1 + kAdlerBytes) {
    ctx.AddMessage(result, SevError, "Too few bytes left (invalid compressed data).", chunk);
    return out;
  }

  RunState run{&sink, cap, 0};
  st.InflateRun = &run;
  st.InflateAdler = AdlerStart;
  st.SourceChunk = &chunk;
  INFL_RECORD* record = ctx.InflateRecord();
  std::memset(record, 0, ctx.InflateRecordSize());
  record->ReadProc = RestRead;
  record->WriteProc = RestWrite;
  record->InBufSize = kInflateBufSize;
  record->WindowSize = kInflateWindowSize;
  const uint16_t code = INFL_READDATA(record);
  st.InflateRun = nullptr;
  out.Inflated = run.Inflated;
  if (code == kWriteFailed) AbortCheck();
  if (streamEnded) streamEnded();
  if (code == kCapReached) {
    ctx.AddMessage(result, SevError,
                   Join("The ", what, " decompresses to more than ", cap,
                        " bytes, the limit of this check; the rest is not examined."),
                   chunk);
    out.End = InflateEnd::Capped;
    return out;
  }
  if (code == kSinkStopped) {
    out.End = InflateEnd::Stopped;
    return out;
  }

  const int32_t unread = std::max<int32_t>(chunk.Remaining - kAdlerBytes, 0);
  const int32_t leftOver = WrapAdd(record->InCount, unread);
  bool clean = true;
  if (code != INFL_OK) {
    ctx.AddMessage(result, SevError, Join("Inflate: invalid data (errorcode ", code, ")."), chunk);
    clean = false;
  } else if (leftOver != 0) {
    ctx.AddMessage(result, SevError, Join("Inflate: invalid data (", leftOver, " bytes left)."), chunk);
    clean = false;
  } else {
    ctx.AddMessage(result, SevInfo, "inflate successful", chunk);
  }
  ctx.AddMessage(result, SevInfo, Join(run.Inflated, " bytes decompressed"), chunk);

  while (chunk.Remaining > kAdlerBytes) {
    const auto count = static_cast<uint16_t>(std::min<int32_t>(chunk.Remaining - kAdlerBytes, ReadBufferSize));
    if (!ctx.ReadData(ctx.ReadBuffer.data(), count, chunk)) {
      out.End = InflateEnd::Stop;
      return out;
    }
  }
  uint8_t storedBytes[kAdlerBytes];
  if (!ctx.ReadData(storedBytes, kAdlerBytes, chunk)) {
    out.End = InflateEnd::Stop;
    return out;
  }
  const uint32_t stored = BigEndian32(storedBytes);
  if (stored == st.InflateAdler) {
    ctx.AddMessage(result, SevInfo, Join("Adler32 check ok (", HexField{stored, 8}, ")."), chunk);
  } else {
    ctx.AddMessage(result, SevError,
                   Join("Adler32 check fails (computed: ", HexField{st.InflateAdler, 8}, ", stored: ", HexField{stored, 8},
                        ")."),
                   chunk);
    clean = false;
  }
  out.End = InflateEnd::Done;
  out.Decoded = code == INFL_OK;
  out.Clean = clean && headerResult >= SevNotice;
  return out;
}

}  // namespace quillet
