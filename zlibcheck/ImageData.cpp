#include "zlibcheck/ImageData.h"

#include <new>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "kestrane.h"
#include "zlibcheck/Adler32.h"
#include "zlibcheck/ZlibHeader.h"

namespace quillet {

namespace {

constexpr std::array<uint8_t, 4> kIdat{'I', 'D', 'A', 'T'};

// The passes the row cursor walks; PassCount is 1 or 7 once an IHDR chunk was seen, else 0.
unsigned PassLimit(const CheckState& st) { return std::min<unsigned>(st.PassCount, 7); }

// The first pass from `from` on (1-based) that has rows to scan; PassCount + 1 when none has.
uint8_t NextNonEmptyPass(const CheckState& st, unsigned from) {
  while (from <= PassLimit(st) && st.Passes[from - 1].BytesPerRow == 0) ++from;
  return static_cast<uint8_t>(from);
}

// Points the row cursor at the start of pass `pass`.
void EnterPass(CheckState& st, uint8_t pass) {
  st.CurrentPass = pass;
  st.PassRow = 0;
  st.RowPos = 0;
  st.RowSize = pass <= PassLimit(st) ? st.Passes[pass - 1u].BytesPerRow : 0;
}

std::string Percent(const CheckContext& ctx, int32_t count) {
  const int32_t rows = ctx.State.TotalRows;
  const double share = rows == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(rows) * 100.0;
  return Fixed(share, 2, ctx.Regional.DecimalSeparator);
}

}  // namespace

static uint16_t ImageDataReadBlock(CheckContext& ctx, INFL_RECORD* record);

uint16_t ImageDataRead(INFL_RECORD* record) {
  CheckContext& ctx = CheckContext::FromInflateRecord(record);
  CheckState& st = ctx.State;
  // No exception may cross the inflate library: a failure to store a message ends the input
  // here and is raised again once the library has returned.
  try {
    return ImageDataReadBlock(ctx, record);
  } catch (...) {
    st.CallbackFailed = true;
    return 0;
  }
}

static uint16_t ImageDataReadBlock(CheckContext& ctx, INFL_RECORD* record) {
  CheckState& st = ctx.State;
  const uint16_t wanted = record->InCount;
  uint8_t* out = record->InData;
  uint16_t total = 0;
  while (total < wanted && st.SourceChunk != nullptr) {
    tChunk* source = st.SourceChunk;
    if (source->Remaining <= 0) {
      tChunk* next = source->Next;
      if (next == nullptr || next->ChunkType != kIdat) break;
      st.SourceChunk = next;
      next->Remaining = next->Length;
      ctx.CheckedFile.Seek(next->DataPos);
      continue;
    }
    const auto count = static_cast<uint16_t>(std::min<int32_t>(wanted - total, source->Remaining));
    if (!ctx.ReadExact(out + total, count, *source)) break;
    source->Remaining -= count;
    total = static_cast<uint16_t>(total + count);
  }
  return total;
}

uint16_t ImageDataWrite(INFL_RECORD* record) {
  CheckState& st = CheckContext::FromInflateRecord(record).State;
  const uint8_t* data = record->OutData;
  int32_t left = record->OutCount;
  st.InflateAdler = AdlerUpdate(st.InflateAdler, data, static_cast<std::size_t>(left));
  st.InflatedSize = WrapAdd(st.InflatedSize, left);
  if (st.CurrentPass > PassLimit(st)) return 0;

  std::array<int32_t, 6>& counts = st.Passes[0].FilterCounts;
  const uint8_t* end = data + left;
  // One filter-type byte per row; the rest of the row is stepped over, not looked at.
  while (data < end) {
    if (st.RowPos == 0) {
      const uint8_t filter = std::min<uint8_t>(*data, 5);
      counts[filter] = WrapAdd(counts[filter], 1);
      ++data;
      st.RowPos = 1;
    } else {
      const int32_t step = static_cast<int32_t>(std::min<std::ptrdiff_t>(end - data, st.RowSize - st.RowPos));
      data += step;
      st.RowPos += step;
    }
    if (st.RowPos >= st.RowSize) {
      st.RowPos = 0;
      st.PassRow = WrapAdd(st.PassRow, 1);
      if (st.PassRow == st.Passes[st.CurrentPass - 1u].Height) {
        EnterPass(st, NextNonEmptyPass(st, st.CurrentPass + 1u));
        if (st.CurrentPass > PassLimit(st)) return 0;
      }
    }
  }
  return 0;
}

void AnalyseImageData(CheckContext& ctx) {
  CheckState& st = ctx.State;
  const int64_t position = ctx.CheckedFile.Position();

  tChunk* first = st.FirstChunk;
  while (first != nullptr && first->ChunkType != kIdat) first = first->Next;
  if (first == nullptr) return;
  st.SourceChunk = first;
  first->Remaining = first->Length;
  ctx.CheckedFile.Seek(first->DataPos);

  // Every error of the analysis also marks the record it lands on.
  auto report = [&ctx, &st](uint16_t severity, std::string_view text) {
    ctx.AddMessage(severity, text, *st.SourceChunk);
    if (severity == SevError) LowerWorst(SevError, *st.SourceChunk);
  };

  INFL_RECORD* record = ctx.InflateRecord();
  std::memset(record, 0, ctx.InflateRecordSize());
  record->ReadProc = ImageDataRead;
  record->WriteProc = ImageDataWrite;
  record->InBufSize = 65528;
  record->WindowSize = 32768;

  uint8_t header[2];
  record->InCount = 2;
  record->InData = header;
  if (ImageDataRead(record) < 2) {
    report(SevError, "Missing CMF/FLG bytes.");
    report(SevError, "No compressed data.");
    ctx.CheckedFile.Seek(position);
    return;
  }
  // The header buffer is gone once this function returns; the library fills both fields anew.
  record->InCount = 0;
  record->InData = nullptr;

  uint16_t worst = SevInfo;
  CheckZlibHeader(ctx, *st.SourceChunk, BigEndian16(header), worst);
  if (worst < SevInfo) LowerWorst(worst, *st.SourceChunk);

  st.InflateAdler = AdlerStart;
  st.InflatedSize = 0;
  // Each analysis counts its own rows: a second IDAT run in the file must not add to the first
  // report's counts.
  st.Passes[0].FilterCounts.fill(0);
  EnterPass(st, NextNonEmptyPass(st, 1));

  const uint16_t result = INFL_READDATA(record);
  if (st.CallbackFailed) throw std::bad_alloc();
  const uint16_t leftOver = record->InCount;
  if (result != 0)
    report(SevError, Join("Inflate: invalid data (errorcode ", result, ")."));
  else if (leftOver <= 4)
    report(SevInfo, "inflate successful");
  else
    report(SevError, Join("Inflate: invalid data (", leftOver - 4, " bytes left)."));

  report(SevInfo, Join(st.InflatedSize, " bytes decompressed"));
  if (st.InflatedSize != st.ImageDataSize)
    report(SevError, Join(st.InflatedSize < st.ImageDataSize ? "Too few bytes (image requires "
                                                              : "Too many bytes (image requires ",
                          st.ImageDataSize, " bytes)."));

  // The library leaves the first left-over bytes in the InData field itself.
  uint8_t stored[4];
  std::memcpy(stored, &record->InData, 4);
  bool haveStored = true;
  if (leftOver < 4) {
    const auto missing = static_cast<uint16_t>(4 - leftOver);
    record->InCount = missing;
    record->InData = stored + leftOver;
    const uint16_t got = ImageDataRead(record);
    record->InData = nullptr;
    if (got < missing) {
      report(SevError, Join("Missing or incomplete Adler32 value (", missing - got, " bytes needed)."));
      haveStored = false;
    }
  }
  if (haveStored) {
    const uint32_t value = BigEndian32(stored);
    if (value != st.InflateAdler)
      report(SevError, Join("Adler32 check fails (computed: ", HexField{st.InflateAdler, 8}, ", stored: ",
                            HexField{value, 8}, ")."));
    else
      report(SevInfo, Join("Adler32 check ok (", HexField{value, 8}, ")."));
  }

  const std::array<int32_t, 6>& counts = st.Passes[0].FilterCounts;
  report(SevInfo, "Filter statistics (0=none, 1=sub, 2=up, 3=avg, 4=paeth):");
  for (int i = 0; i < 5; ++i)
    report(SevInfo, Join("filter #", i, ":  ", counts[static_cast<std::size_t>(i)], " = ",
                         Percent(ctx, counts[static_cast<std::size_t>(i)]), "%"));
  if (counts[5] != 0) report(SevError, Join("illegal filter bytes:  ", counts[5], " = ", Percent(ctx, counts[5]), "%"));

  ctx.CheckedFile.Seek(position);
}

}  // namespace quillet
