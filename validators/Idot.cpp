// iDOT (PNG Third Edition mode; registered for Apple's encoders, which split the image data so
// that it can be decoded on several cores). As publicly described: a 4-byte segment count, then
// per segment its first row, its number of rows and the offset from the start of the iDOT chunk
// (its length field) to the segment's first IDAT chunk, all big-endian. The image data stays one
// zlib stream; at each segment's first IDAT chunk the deflate data starts afresh, at a byte
// boundary and with nothing referring back, so that each segment decodes on its own.
//
// The chunk's fields and the rows are checked when it is read; the offsets and the segments'
// data once the walk has ended, on the iDOT record, which stays open until then.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/ImageGeometry.h"
#include "validators/KnownChunks.h"
#include "validators/Validators.h"
#include "zlibcheck/InflateRun.h"

namespace quillet {

namespace {

constexpr int32_t kCountBytes = 4;
constexpr int32_t kSegmentBytes = 12;
constexpr int32_t kChunkHeader = 8;  // length and type fields before the data
constexpr int32_t kZlibHeader = 2;
constexpr std::array<uint8_t, 4> kIdat{'I', 'D', 'A', 'T'};

void Flag(CheckContext& ctx, Severity severity, std::string_view text, tChunk& chunk) {
  ctx.AddMessage(severity, text, chunk);
  if (severity <= SevWarning) LowerWorst(severity, chunk);
}

// An empty final block with fixed codes: BFINAL 1, BTYPE 01, the end-of-block code (seven 0 bits).
constexpr uint8_t kClosingBlock[2] = {0x03, 0x00};

// One segment's IDAT data decoded by itself, from a fresh decoder: only the bytes are counted. A
// segment before the last ends at a byte boundary with the stream still open; the empty final
// block given after it closes the stream there, so that the decoder ends cleanly with all of the
// segment's bytes written (after a segment that closed the stream itself it is left over).
class SegmentRun final : public InflateRun {
 public:
  SegmentRun(CheckContext& ctx, std::vector<tChunk*> parts, int32_t skip, bool close)
      : InflateRun(ctx), parts_(std::move(parts)), skip_(skip), close_(close) {}

 protected:
  uint16_t Read(uint8_t* out, uint16_t wanted) override {
    uint16_t total = 0;
    if (part_ >= parts_.size() && close_) {
      close_ = false;
      const auto count = static_cast<uint16_t>(std::min<std::size_t>(wanted, sizeof kClosingBlock));
      std::copy(kClosingBlock, kClosingBlock + count, out);
      return count;
    }
    while (total < wanted && part_ < parts_.size()) {
      tChunk& source = *parts_[part_];
      if (!entered_) {
        const int32_t skip = part_ == 0 ? skip_ : 0;
        left_ = std::max<int32_t>(source.Length - skip, 0);
        ctx_.CheckedFile.Seek(source.DataPos + skip);
        entered_ = true;
      }
      if (left_ <= 0) {
        ++part_;
        entered_ = false;
        continue;
      }
      const auto count = static_cast<uint16_t>(std::min<int32_t>(wanted - total, left_));
      if (ctx_.CheckedFile.Read(out + total, count) != count) return total;
      left_ -= count;
      total = static_cast<uint16_t>(total + count);
    }
    return total;
  }
  bool Write(const uint8_t*, uint16_t) override { return true; }
  void Report(Severity, std::string_view) override {}

 private:
  std::vector<tChunk*> parts_;
  int32_t skip_;
  bool close_;
  std::size_t part_ = 0;
  bool entered_ = false;
  int32_t left_ = 0;
};

std::string RowRange(const IdotSegment& s) {
  return Join("rows ", s.FirstRow, " to ", int64_t{s.FirstRow} + s.Rows - 1).String();
}

// File offset of a record's length field.
int64_t ChunkStartOf(const tChunk& c) { return c.DataPos - kChunkHeader; }

// The file's first IDAT run, in order.
std::vector<tChunk*> FirstIdatRun(const CheckState& st) {
  std::vector<tChunk*> run;
  tChunk* c = st.FirstChunk;
  while (c != nullptr && c->ChunkType != kIdat) c = c->Next;
  for (; c != nullptr && c->ChunkType == kIdat; c = c->Next) run.push_back(c);
  return run;
}

// Each segment's offset against the run's chunks; true when every one lands on its chunk, in
// order, the first on the run's first chunk.
bool LandOffsets(CheckContext& ctx, tChunk& idot, const std::vector<tChunk*>& run) {
  IdotState& d = ctx.State.Idot;
  auto find = [&run](int64_t start) -> tChunk* {
    for (tChunk* c : run)
      if (ChunkStartOf(*c) == start) return c;
    return nullptr;
  };
  bool all = true;
  for (IdotSegment& s : d.Segments) {
    s.FirstIdat = find(d.ChunkStart + s.Offset);
    all = all && s.FirstIdat != nullptr;
  }
  if (all) {
    if (d.Segments.front().FirstIdat != run.front()) {
      Flag(ctx, SevError, "The first iDOT segment does not start at the first IDAT chunk.", idot);
      return false;
    }
    for (std::size_t i = 1; i < d.Segments.size(); ++i)
      if (d.Segments[i].FirstIdat->Number <= d.Segments[i - 1].FirstIdat->Number) {
        Flag(ctx, SevError, Join("iDOT segment ", i + 1, " does not start after segment ", i, "."), idot);
        return false;
      }
    return true;
  }
  // The common breakage: a chunk inserted (or removed) between iDOT and the image data after
  // encoding moves every IDAT chunk by the same amount.
  const int64_t shift = ChunkStartOf(*run.front()) - (d.ChunkStart + d.Segments.front().Offset);
  bool shifted = shift != 0;
  for (const IdotSegment& s : d.Segments) shifted = shifted && find(d.ChunkStart + s.Offset + shift) != nullptr;
  if (shifted) {
    Flag(ctx, SevError,
         Join("The iDOT offsets no longer match the file: every IDAT chunk lies ", shift < 0 ? -shift : shift, " bytes ",
              shift > 0 ? "later" : "earlier", " than they say, as when a chunk is ", shift > 0 ? "inserted" : "removed",
              " after encoding."),
         idot);
  } else {
    for (std::size_t i = 0; i < d.Segments.size(); ++i)
      if (d.Segments[i].FirstIdat == nullptr)
        Flag(ctx, SevError,
             Join("iDOT segment ", i + 1, " points at file offset ", d.ChunkStart + d.Segments[i].Offset,
                  ", where no IDAT chunk of the image data starts."),
             idot);
  }
  for (IdotSegment& s : d.Segments) s.FirstIdat = nullptr;
  return false;
}

}  // namespace

Verdict ValidateiDOT(CheckContext& ctx, tChunk& chunk) {
  CheckState& st = ctx.State;
  IdotState& d = st.Idot;
  Verdict result;
  if (chunk.Length < kCountBytes + kSegmentBytes || (chunk.Length - kCountBytes) % kSegmentBytes != 0)
    ctx.AddMessage(result, SevError, "Illegal chunk length (should be 4 bytes and 12 for each segment).", chunk);
  if (chunk.Remaining < kCountBytes) {
    ctx.CheckCrc(chunk);
    return result;
  }
  uint8_t field[kSegmentBytes];
  if (!ctx.ReadData(field, kCountBytes, chunk)) return StopValue;
  const uint32_t count = BigEndian32(field);
  ctx.AddMessage(result, SevInfo, Join("segments: ", count), chunk);
  const int64_t room = (chunk.Length - kCountBytes) / kSegmentBytes;
  if (count == 0) ctx.AddMessage(result, SevError, "The segment count must be at least 1.", chunk);
  else if (count != room)
    ctx.AddMessage(result, SevError, Join("The segment count does not match the chunk length (room for ", room, ")."),
                   chunk);

  std::vector<IdotSegment> segments;
  for (int64_t i = 0; i < std::min<int64_t>(count, room); ++i) {
    if (!ctx.ReadData(field, kSegmentBytes, chunk)) return StopValue;
    IdotSegment s{BigEndian32(field), BigEndian32(field + 4), BigEndian32(field + 8), nullptr};
    ctx.AddMessage(result, SevInfo,
                   Join("segment ", i + 1, ": ", s.Rows == 0 ? std::string("no rows") : RowRange(s), " (", s.Rows,
                        s.Rows == 1 ? " row), first IDAT chunk at offset " : " rows), first IDAT chunk at offset ",
                        s.Offset, " from here"),
                   chunk);
    segments.push_back(s);
  }

  // The rows must follow each other from row 0 and add up to the image's height.
  bool rowsAddUp = !segments.empty();
  int64_t next = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const IdotSegment& s = segments[i];
    if (s.Rows == 0) {
      ctx.AddMessage(result, SevError, Join("iDOT segment ", i + 1, " has no rows."), chunk);
      rowsAddUp = false;
    }
    if (s.FirstRow != next) {
      ctx.AddMessage(result, SevError,
                     Join("iDOT segment ", i + 1, " starts at row ", s.FirstRow, ", not at row ", next,
                          i == 0 ? "." : " where the segment before it ends."),
                     chunk);
      rowsAddUp = false;
    }
    next = int64_t{s.FirstRow} + s.Rows;
  }
  if (ctx.ChunkSeen(Known("IHDR")) && !segments.empty() && next != st.ImageHeader.Height) {
    ctx.AddMessage(result, SevError,
                   Join("The iDOT segments end at row ", next, "; the image has ", st.ImageHeader.Height, " rows."), chunk);
    rowsAddUp = false;
  }
  if (st.ImageHeader.InterlaceType == 1) {
    // Nothing in the chunk's description forbids it, so no more than a notice.
    ctx.AddMessage(result, SevNotice, "iDOT chunk in an interlaced image: its segments of rows cannot be decoded apart.",
                   chunk);
    rowsAddUp = false;
  }
  ctx.CheckCrc(chunk);
  // The offsets point forward to the image data: they are judged at the end, when it has been
  // walked (an iDOT after the image data has its order error and nothing more).
  if (!ctx.ChunkSeen(Known("IDAT")) && !segments.empty()) {
    d.Chunk = &chunk;
    d.ChunkStart = chunk.DataPos - kChunkHeader;
    d.Segments = std::move(segments);
    d.RowsAddUp = rowsAddUp;
  }
  return result;
}

void FinishIdot(CheckContext& ctx) {
  CheckState& st = ctx.State;
  IdotState& d = st.Idot;
  if (d.Chunk == nullptr) return;
  tChunk& idot = *d.Chunk;
  d.Chunk = nullptr;
  const std::vector<tChunk*> run = FirstIdatRun(st);
  if (run.empty()) {
    Flag(ctx, SevError, "The iDOT chunk describes image data that the file does not have.", idot);
    return;
  }
  if (!LandOffsets(ctx, idot, run)) return;
  ctx.AddMessage(SevInfo, Join("The iDOT offsets land on IDAT chunks ",
                               [&] {
                                 std::string numbers;
                                 for (const IdotSegment& s : d.Segments)
                                   numbers += (numbers.empty() ? "#" : ", #") + std::to_string(s.FirstIdat->Number);
                                 return numbers;
                               }(),
                               "."),
                 idot);
  if (!d.RowsAddUp) return;

  // Each segment from its first IDAT chunk to the next segment's, decoded by a fresh decoder:
  // it must give exactly its rows, and all but the last must end without closing the stream.
  const int64_t position = ctx.CheckedFile.Position();
  const int64_t rowBytes = st.Passes[0].BytesPerRow64;
  bool allDecode = true;
  for (std::size_t i = 0; i < d.Segments.size(); ++i) {
    const IdotSegment& s = d.Segments[i];
    const tChunk* end = i + 1 < d.Segments.size() ? d.Segments[i + 1].FirstIdat : nullptr;
    std::vector<tChunk*> parts;
    for (tChunk* c : run) {
      if (c == end) break;
      if (!parts.empty() || c == s.FirstIdat) parts.push_back(c);
    }
    const int64_t expected = SaturatedProduct(rowBytes, s.Rows);
    const bool last = i + 1 == d.Segments.size();
    SegmentRun segment(ctx, parts, i == 0 ? kZlibHeader : 0, !last);
    segment.Cap = expected < INT64_MAX ? expected + 1 : 0;
    segment.Run();
    const uint16_t code = segment.Code();
    std::string fault;
    if (code == 1 || code == 2)
      fault = Join("does not decode on its own (Inflate: errorcode ", code,
                   "): its data refers back to the segment before it, or does not start a new block")
                  .String();
    else if (code == 5)
      fault = last ? "ends before the compressed data does" : "does not end at a byte boundary";
    else if (code != 0)
      fault = Join("cannot be decoded (Inflate: errorcode ", code, ")").String();
    else if (segment.CapReached() || segment.Size() != expected)
      fault = Join("gives ", segment.CapReached() ? std::string("more") : std::to_string(segment.Size()),
                   " bytes where its rows need ", expected)
                  .String();
    else if (!last && segment.LeftOver >= static_cast<int32_t>(sizeof kClosingBlock))
      fault = "ends the compressed data before the segments after it";
    if (!fault.empty()) {
      Flag(ctx, SevError, Join("iDOT segment ", i + 1, " (", RowRange(s), ") ", fault, "."), idot);
      allDecode = false;
    }
  }
  ctx.CheckedFile.Seek(position);
  if (allDecode) {
    ctx.AddMessage(SevInfo, Join("Each of the ", static_cast<int64_t>(d.Segments.size()), " segments decodes on its own."),
                   idot);
    d.SegmentsUsable = true;
  }
}

}  // namespace quillet
