#include "zlibcheck/ImageData.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "kestrane.h"
#include "zlibcheck/InflateRun.h"
#include "zlibcheck/PaletteScan.h"
#include "zlibcheck/ZlibHeader.h"

namespace quillet {

namespace {

constexpr std::array<uint8_t, 4> kIdat{'I', 'D', 'A', 'T'};

// The stream as one run of bytes over its parts, and the row cursor over its output: one
// filter-type byte per row is counted, the rest of the row is stepped over, not looked at.
class ImageStreamRun final : public InflateRun {
 public:
  ImageStreamRun(CheckContext& ctx, const ImageStream& stream, const StreamGeometry& geometry)
      : InflateRun(ctx), stream_(stream), geometry_(geometry) {
    Cap = stream.Cap;
    What = stream.What;
    TrailingIsWarning = stream.TrailingIsWarning;
    EnterPass(NextNonEmptyPass(1));
  }

  // Checks the palette indices of each row as it completes (PNG Third Edition mode).
  void ScanPalette(PaletteScan* scan) { scan_ = scan != nullptr && scan->Active() ? scan : nullptr; }

  // The part being read; reports go there.
  tChunk& Current() { return record_ != nullptr ? *record_ : stream_.Retired->Record(part_); }

  // Points the reader at the start of the first part's stream data; false when there is none.
  bool Start() {
    if (parts_ == 0) return false;
    Enter(0);
    return true;
  }

  // Reads up to `wanted` bytes of stream data, moving on to the next part as one ends.
  uint16_t Take(uint8_t* out, uint16_t wanted) {
    uint16_t total = 0;
    while (total < wanted) {
      if (remaining_ <= 0) {
        if (part_ + 1 >= parts_) break;
        Enter(part_ + 1);
        continue;
      }
      const auto count = static_cast<uint16_t>(std::min<int32_t>(wanted - total, remaining_));
      if (!ReadPart(out + total, count)) break;
      remaining_ -= count;
      total = static_cast<uint16_t>(total + count);
      consumed_ += count;
    }
    return total;
  }

  // Reads the rest of the stream into memory and decodes it there on borrowed threads, when it is
  // big enough, there are threads to borrow and every byte of it can be read; afterwards the
  // reader stands where Run's reads would have left it. False, with nothing read or changed,
  // when the stream is to be decoded as it is read.
  bool RunWhole() {
    const CheckContext::ImageSplitSettings& settings = ctx_.ImageSplit;
    if (Cap != 0) return false;  // where a cap stops the decoder depends on the reads
    FileReader& file = ctx_.CheckedFile;
    // Before the parts are walked: no thread to borrow, or too little file left for the data.
    if ((settings.Flags & INFL_SPLIT_ALWAYS) == 0 && (ctx_.Threads == nullptr || ctx_.Threads->Spare() == 0)) return false;
    if (!file.IsStream() && file.Size() - file.Position() < settings.Threshold) return false;
    const Cursor here = Save();
    const int64_t start = file.Position();
    // The bytes still to read: the rest of the current part, then the others whole. The parts
    // are walked again for each step (a run may be millions of chunks: no list of them is made).
    uint64_t total = 0;
    bool emptyAtEnd = false;  // the parts end in one without stream bytes
    for (std::size_t p = part_;; Enter(++p)) {
      total += static_cast<uint64_t>(remaining_);
      emptyAtEnd = remaining_ == 0 && p != here.Part;
      if (p + 1 >= parts_) break;
    }
    Restore(here, start);
    if (total < static_cast<uint64_t>(std::max<int64_t>(settings.Threshold, 0))) return false;
    // Run's last read comes back short and steps through the empty parts at the end, unless the
    // reads end exactly with the data: whether one more read was made is not known then.
    if (emptyAtEnd && total % ReadSize == 0) return false;
    if (total > std::numeric_limits<std::size_t>::max()) return false;

    // A thread for each piece the decoder cuts, up to the most allowed.
    const uint64_t perThread = settings.PieceSize != 0 ? settings.PieceSize : uint64_t{1} << 20;
    const auto most = static_cast<unsigned>(std::min<uint64_t>(std::max(settings.MostThreads, 1u) - 1u, total / perThread));
    ThreadLease lease(ctx_.Threads, most);
    if (lease.Count() == 0 && (settings.Flags & INFL_SPLIT_ALWAYS) == 0) return false;

    // The walk may have read it all already.
    const uint8_t* ahead = DataReadAhead();
    std::unique_ptr<uint8_t[]> data;
    if (ahead == nullptr) {
      data.reset(new (std::nothrow) uint8_t[std::max<uint64_t>(total, 1)]);
      if (!data || !ReadAhead(data.get(), 1 + lease.Count())) {
        Restore(here, start);
        return false;  // read as it goes, which says where the data ends
      }
    }
    Restore(here, start);

    std::vector<uint64_t> starts;
    for (uint64_t offset : stream_.BlockStarts)
      if (offset > consumed_ && offset - consumed_ < total && (starts.empty() || offset - consumed_ > starts.back()))
        starts.push_back(offset - consumed_);
    Buffer buffer;
    buffer.Data = ahead != nullptr ? ahead : data.get();
    buffer.Size = total;
    buffer.Threads = 1 + lease.Count();
    buffer.Starts = starts.empty() ? nullptr : starts.data();
    buffer.StartCount = static_cast<uint32_t>(starts.size());
    buffer.Flags = settings.Flags;
    buffer.PieceSize = settings.PieceSize;
    const uint64_t fetched = RunBuffer(buffer);

    // Run's reads end in the last part when they reached the end of the data, else in the one
    // holding the last byte they delivered (the parts after it are not entered yet).
    uint64_t left = fetched;
    for (std::size_t p = part_;; Enter(++p)) {
      const auto used = static_cast<int32_t>(std::min<uint64_t>(left, static_cast<uint64_t>(remaining_)));
      left -= static_cast<uint64_t>(used);
      remaining_ -= used;
      file.Seek(file.Position() + used);
      if (p + 1 >= parts_ || (fetched < total && left == 0)) break;
    }
    consumed_ += fetched;
    ctx_.State.ImageDataReadWhole = true;
    ctx_.State.ImageDataReadAhead = ahead != nullptr;
    return true;
  }

  // The stream bytes from here on, when the walk read them ahead (every part still to read, one
  // after the other there); null otherwise. Leaves the reader where it was.
  const uint8_t* DataReadAhead() {
    const ImageDataAhead& ahead = ctx_.State.Ahead;
    if (ahead.Parts.empty() || stream_.Skip != 0) return nullptr;
    const Cursor here = Save();
    const int64_t start = ctx_.CheckedFile.Position();
    std::size_t k = ahead.IndexOf(position_, length_);
    const uint8_t* data =
        k < ahead.Parts.size() ? ahead.Data.get() + ahead.Parts[k].Offset + static_cast<uint64_t>(length_ - remaining_) : nullptr;
    for (std::size_t p = part_; data != nullptr && p + 1 < parts_;) {
      Enter(++p);
      ++k;
      if (k >= ahead.Parts.size() || ahead.Parts[k].DataPos != position_ || ahead.Parts[k].Length != length_) data = nullptr;
    }
    Restore(here, start);
    return data;
  }

  // Reads the stream bytes from here on into `data` on up to `threads` threads, without a message:
  // false when some of them cannot be read. Leaves the reader past the last part.
  bool ReadAhead(uint8_t* data, unsigned threads) {
    FileReader& file = ctx_.CheckedFile;
    // Long parts are read in pieces shared by the threads; short ones here, as the walk meets
    // them, so that a run of tiny chunks makes no list of them.
    constexpr std::size_t kPiece = std::size_t{1} << 20, kShort = std::size_t{64} << 10;
    struct Piece {
      int64_t From;
      uint8_t* To;
      std::size_t Length;
    };
    std::vector<Piece> pieces;
    const bool shared = !file.IsStream() && threads > 1;
    uint64_t filled = 0;
    for (std::size_t p = part_;; Enter(++p)) {
      const auto length = static_cast<std::size_t>(remaining_);
      if (shared && length >= kShort) {
        for (std::size_t at = 0; at < length; at += kPiece)
          pieces.push_back({file.Position() + static_cast<int64_t>(at), data + filled + at, std::min(kPiece, length - at)});
      } else if (length != 0 && file.Read(data + filled, length) != length) {
        return false;
      }
      filled += length;
      if (p + 1 >= parts_) break;
    }
    if (pieces.empty()) return true;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto reader = [&] {
      for (std::size_t i = next++; i < pieces.size() && !failed; i = next++)
        if (file.ReadShared(pieces[i].To, pieces[i].Length, pieces[i].From) != pieces[i].Length) failed = true;
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads);  // no allocation to fail once a thread runs
    try {
      for (unsigned t = 1; t < std::min<std::size_t>(threads, pieces.size()); ++t) helpers.emplace_back(reader);
    } catch (const std::system_error&) {
      // No thread to be had: the ones started and this one read the rest.
    }
    reader();
    for (std::thread& helper : helpers) helper.join();
    return !failed;
  }

  // Every error and warning of the analysis also marks the record it lands on.
  void Report(Severity severity, std::string_view text) override {
    ctx_.AddMessage(severity, text, Current());
    if (severity <= SevWarning) LowerWorst(severity, Current());
  }

  const std::array<int32_t, 6>& Counts() const { return counts_; }

 protected:
  uint16_t Read(uint8_t* out, uint16_t wanted) override { return Take(out, wanted); }

  bool Write(const uint8_t* data, uint16_t count) override {
    if (pass_ > PassLimit()) return true;
    const uint8_t* end = data + count;
    while (data < end) {
      if (rowPos_ == 0) {
        filter_ = *data;
        const uint8_t filter = std::min<uint8_t>(*data, 5);
        counts_[filter] = WrapAdd(counts_[filter], 1);
        ++data;
        rowPos_ = 1;
      } else {
        const int64_t step = std::min<int64_t>(end - data, rowSize_ - rowPos_);
        if (scan_ != nullptr) scan_->Take(data, step, rowPos_ - 1);
        data += step;
        rowPos_ += step;
      }
      if (rowPos_ >= rowSize_) {
        if (scan_ != nullptr) scan_->EndRow(pass_, passRow_, filter_);
        rowPos_ = 0;
        passRow_ = WrapAdd(passRow_, 1);
        if (passRow_ == geometry_.Passes[pass_ - 1u].Height) {
          EnterPass(NextNonEmptyPass(pass_ + 1u));
          if (pass_ > PassLimit()) return true;
        }
      }
    }
    return true;
  }

 private:
  // Where the reader is, to walk the parts ahead and come back.
  struct Cursor {
    std::size_t Part;
    tChunk* Record;
    int64_t Position;
    int32_t Length, Remaining;
  };
  Cursor Save() const { return {part_, record_, position_, length_, remaining_}; }
  void Restore(const Cursor& c, int64_t filePosition) {
    part_ = c.Part;
    record_ = c.Record;
    position_ = c.Position;
    length_ = c.Length;
    remaining_ = c.Remaining;
    ctx_.CheckedFile.Seek(filePosition);
  }

  static std::size_t PartCount(const ImageStream& stream) {
    if (stream.Retired == nullptr && stream.FirstLinked == nullptr) return stream.Parts.size();
    return (stream.Retired != nullptr ? stream.Retired->size() : 0) + stream.Linked;
  }

  // Parts are entered in order, from 0 on.
  void Enter(std::size_t part) {
    const std::size_t retired = stream_.Retired != nullptr ? stream_.Retired->size() : 0;
    if (stream_.Retired == nullptr && stream_.FirstLinked == nullptr) {
      record_ = stream_.Parts[part];
    } else if (part < retired) {
      // Each chunk's data starts 12 bytes (CRC, length and type) after the end of the data before.
      position_ = part == 0 ? stream_.Retired->FirstDataPos : position_ + length_ + 12;
      length_ = stream_.Retired->Lengths[part];
      record_ = nullptr;
    } else {
      record_ = part == retired ? stream_.FirstLinked : record_->Next;
    }
    if (record_ != nullptr) {
      position_ = record_->DataPos;
      length_ = record_->Length;
    }
    part_ = part;
    remaining_ = std::max<int32_t>(WrapSub(length_, stream_.Skip), 0);
    ctx_.CheckedFile.Seek(position_ + stream_.Skip);
  }

  // Exactly `count` bytes of the part; a shortfall is an error on it.
  bool ReadPart(uint8_t* out, uint16_t count) {
    return ctx_.CheckedFile.Read(out, count) == count || ctx_.ReadFailed(Current());
  }

  // The passes the row cursor walks.
  unsigned PassLimit() const { return std::min<unsigned>(geometry_.PassCount, 7); }
  // The first pass from `from` on (1-based) that has rows to scan; PassLimit() + 1 when none has.
  uint8_t NextNonEmptyPass(unsigned from) const {
    while (from <= PassLimit() && geometry_.Passes[from - 1].BytesPerRow == 0) ++from;
    return static_cast<uint8_t>(from);
  }
  void EnterPass(uint8_t pass) {
    pass_ = pass;
    passRow_ = 0;
    rowPos_ = 0;
    const PassInfo* info = pass <= PassLimit() ? &geometry_.Passes[pass - 1u] : nullptr;
    rowSize_ = info == nullptr ? 0 : stream_.Png3 ? info->BytesPerRow64 : int64_t{info->BytesPerRow};
  }

  const ImageStream& stream_;
  const StreamGeometry& geometry_;
  const std::size_t parts_ = PartCount(stream_);
  std::size_t part_ = 0;
  uint64_t consumed_ = 0;     // stream bytes delivered so far
  tChunk* record_ = nullptr;  // the part's record; null for a retired part
  int64_t position_ = 0;      // the part's data position and length
  int32_t length_ = 0;
  int32_t remaining_ = 0;     // stream bytes of the part not read yet
  std::array<int32_t, 6> counts_{};  // filter types 0-4; entry 5: filter bytes above 4
  uint8_t pass_ = 0;
  int32_t passRow_ = 0;
  int64_t rowSize_ = 0;  // the classic geometry's 32-bit sizes, or the mode's 64-bit ones
  int64_t rowPos_ = 0;
  uint8_t filter_ = 0;   // of the current row
  PaletteScan* scan_ = nullptr;
};

std::string Percent(const CheckContext& ctx, int32_t rows, int32_t count) {
  const double share = rows == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(rows) * 100.0;
  return Fixed(share, 2, ctx.Regional.DecimalSeparator);
}

// Where the segments of an iDOT chunk begin in the stream data: the offsets of their first IDAT
// chunks, when every segment lands on a chunk of the run, in order and the first on the first.
// The decoder confirms each start before it relies on it, so a wrong table costs only time.
std::vector<uint64_t> IdotStarts(const IdotState& idot, const ImageStream& stream) {
  constexpr int64_t kChunkHeader = 8;  // length and type before the data
  if (idot.Chunk == nullptr || !idot.RowsAddUp || idot.Segments.size() < 2) return {};
  std::vector<uint64_t> starts;
  std::size_t segment = 0;
  uint64_t offset = 0;
  // False when the table does not fit the run.
  auto part = [&](int64_t dataPos, int32_t length) {
    if (segment < idot.Segments.size() && dataPos - kChunkHeader == idot.ChunkStart + idot.Segments[segment].Offset) {
      if (segment > 0) starts.push_back(offset);
      ++segment;
    } else if (segment == 0) {
      return false;
    }
    offset += static_cast<uint64_t>(std::max<int32_t>(length, 0));
    return true;
  };
  bool fits = true;
  if (stream.Retired != nullptr) {
    int64_t dataPos = stream.Retired->FirstDataPos;
    for (std::size_t i = 0; fits && i < stream.Retired->size(); ++i) {
      fits = part(dataPos, stream.Retired->Lengths[i]);
      dataPos += int64_t{stream.Retired->Lengths[i]} + 12;  // CRC, then the next length and type
    }
  }
  const tChunk* c = stream.FirstLinked;
  for (std::size_t i = 0; fits && c != nullptr && i < stream.Linked; ++i, c = c->Next) fits = part(c->DataPos, c->Length);
  if (!fits || segment != idot.Segments.size()) return {};
  return starts;
}

}  // namespace

StreamGeometry ImageGeometryOf(const CheckState& st) {
  StreamGeometry g;
  g.PassCount = st.PassCount;
  g.Passes = st.Passes;
  g.TotalRows = st.TotalRows;
  g.ImageDataSize = st.ImageDataSize;
  g.ImageDataSize64 = st.ImageDataSize64;
  return g;
}

void AnalyseImageStream(CheckContext& ctx, const ImageStream& stream, const StreamGeometry& geometry) {
  // What the walk read ahead of this stream is not needed after it.
  struct FreeAhead {
    CheckContext& Ctx;
    ~FreeAhead() { Ctx.State.Ahead = ImageDataAhead{}; }
  } freeAhead{ctx};
  const int64_t position = ctx.CheckedFile.Position();
  ImageStreamRun run(ctx, stream, geometry);
  if (!run.Start()) return;
  std::unique_ptr<PaletteScan> scan;
  const CheckState& st = ctx.State;
  if (stream.Png3 && st.ImageHeader.ColorType == 3 && geometry.PassCount != 0) {
    std::array<int64_t, 7> widths{};
    for (std::size_t p = 0; p < 7; ++p) widths[p] = geometry.Passes[p].BytesPerRow64 > 0 ? geometry.Passes[p].Width : 0;
    scan = std::make_unique<PaletteScan>(st.ImageHeader.BitDepth, st.PaletteEntries, geometry.PassCount, widths);
    run.ScanPalette(scan.get());
  }

  uint8_t header[2];
  if (run.Take(header, 2) < 2) {
    run.Report(SevError, "Missing CMF/FLG bytes.");
    run.Report(SevError, "No compressed data.");
    ctx.CheckedFile.Seek(position);
    return;
  }
  Verdict worst;
  CheckZlibHeader(ctx, run.Current(), BigEndian16(header), worst);
  if (worst.Worst < SevInfo) LowerWorst(worst.Worst, run.Current());

  if (!run.RunWhole()) run.Run();
  // The Adler-32 follows the deflate data in the same parts, so four left-over bytes are its own.
  const int32_t leftOver = run.LeftOver;
  run.ReportResult(4);
  run.ReportSize();
  // Without an image header there is no size to compare with; the Third Edition mode has said
  // that the header is missing instead.
  const bool sizeKnown = !(stream.Png3 && geometry.PassCount == 0);
  if (stream.Png3) {
    if (!run.CapReached() && sizeKnown && run.Size() != geometry.ImageDataSize64)
      run.Report(SevError, Join(run.Size() < geometry.ImageDataSize64 ? "Too few bytes (image requires "
                                                                      : "Too many bytes (image requires ",
                                geometry.ImageDataSize64, " bytes)."));
  } else if (!run.CapReached() && run.Size32() != geometry.ImageDataSize) {
    run.Report(SevError, Join(run.Size32() < geometry.ImageDataSize ? "Too few bytes (image requires "
                                                                    : "Too many bytes (image requires ",
                              geometry.ImageDataSize, " bytes)."));
  }
  if (scan != nullptr && scan->Found())
    run.Report(SevError, Join("Palette index ", scan->Index(), " at row ", scan->Row(), ", column ", scan->Column(),
                              " is beyond the palette (", st.PaletteEntries, " entries); ", scan->Count(),
                              scan->Count() == 1 ? " pixel has" : " pixels have", " such an index."));

  uint8_t stored[4];
  std::memcpy(stored, run.LeftBytes, 4);
  bool haveStored = !run.CapReached();
  if (haveStored && leftOver < 4) {
    const auto missing = static_cast<uint16_t>(4 - leftOver);
    const uint16_t got = run.Take(stored + leftOver, missing);
    if (got < missing) {
      run.Report(SevError, Join("Missing or incomplete Adler32 value (", missing - got, " bytes needed)."));
      haveStored = false;
    }
  }
  if (haveStored) run.ReportAdler(BigEndian32(stored));

  const std::array<int32_t, 6>& counts = run.Counts();
  run.Report(SevInfo, "Filter statistics (0=none, 1=sub, 2=up, 3=avg, 4=paeth):");
  for (int i = 0; i < 5; ++i)
    run.Report(SevInfo, Join("filter #", i, ":  ", counts[static_cast<std::size_t>(i)], " = ",
                             Percent(ctx, geometry.TotalRows, counts[static_cast<std::size_t>(i)]), "%"));
  if (counts[5] != 0)
    run.Report(SevError, Join("illegal filter bytes:  ", counts[5], " = ", Percent(ctx, geometry.TotalRows, counts[5]), "%"));

  ctx.CheckedFile.Seek(position);
}

void AnalyseImageData(CheckContext& ctx) {
  CheckState& st = ctx.State;
  ImageStream stream;
  // The run's records still in the chunk list follow its retired parts.
  RetiredIdatParts& retired = st.RetiredIdat;
  tChunk* first = st.FirstChunk;
  if (retired.size() == 0) {
    while (first != nullptr && first->ChunkType != kIdat) first = first->Next;
    if (first == nullptr) return;
  } else {
    stream.Retired = &retired;
    const int64_t next = int64_t{retired.FirstNumber} + static_cast<int64_t>(retired.size());
    while (first != nullptr && first->Number < next) first = first->Next;
    if (first != nullptr && (first->Number != next || first->ChunkType != kIdat)) first = nullptr;
  }
  stream.FirstLinked = first;
  for (const tChunk* c = first; c != nullptr && c->ChunkType == kIdat; c = c->Next) ++stream.Linked;
  stream.TrailingIsWarning = ctx.Png3;
  stream.Png3 = ctx.Png3;
  if (ctx.Png3) stream.BlockStarts = IdotStarts(st.Idot, stream);
  const StreamGeometry geometry = ImageGeometryOf(st);
  AnalyseImageStream(ctx, stream, geometry);
  st.SourceChunk = nullptr;
}

}  // namespace quillet
