#include "check/CheckRun.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "engine/Format.h"
#include "validators/KnownChunks.h"

namespace quillet {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// A planned end of the run: the fatal text has been set.
struct PlannedAbort {};

// A pipe or character device holds what it holds only once read. Its first eight bytes tell
// whether it is a PNG at all (an endless device is not), and only a PNG is read on to its end,
// so that the walk knows the size as it does for a file. False when that read fails or the
// stream is longer than the reader keeps; a regular file is left as it is.
bool ReadStreamToEnd(FileReader& file) {
  if (!file.IsStream()) return true;
  uint8_t head[sizeof kPngSignature];
  const std::size_t got = file.Read(head, sizeof head);
  file.Seek(0);
  if (got != sizeof head || std::memcmp(head, kPngSignature, sizeof head) != 0) return true;
  return file.FillTo(FileReader::StreamLimit + 1);
}

// After a walk that reached the end of the file: a file that ends without a checked IEND chunk
// is damaged however clean its chunks were. The error goes on the last chunk's record, after its
// own messages; a file of the signature alone gets a row of its own for it, with the cells of a
// chunk whose header could not be read. A walk that stopped early is reported by its fatal text
// instead, and the chunk it stopped in may have been the IEND chunk itself.
void ReportMissingIend(CheckContext& ctx, CheckSink& sink) {
  if (ctx.ChunkSeen(Known("IEND"))) return;
  tChunk* last = ctx.State.LastChunk;
  if (last == nullptr) {
    last = &sink.NewRecord(1);
    ctx.LinkRecord(*last);
    last->Number = 1;
    last->DataPos = ctx.FileSize + 8;  // the chunk would start where the file ends
    ctx.AddRecordLine(RecordLine::Heading, *last);
    sink.RowStarted(*last);
    sink.RowWalked(*last, std::string());
  }
  ctx.AddMessage(SevError, "Missing IEND chunk.", *last);
  LowerWorst(SevError, *last);
}

// Hands the rows to a streaming sink, in row order. After its walk, a record can still get
// messages from three places: the IDAT validator adds its hint to the IDAT record before it while
// the run goes on; the image data analysis reports on the records of the file's first IDAT run
// (the zlib header where its first two bytes end, the findings where the reading stopped, a
// failed read where it failed), each time an IDAT run ends, and every run of it decodes the
// first run again; and a file without IEND gets its error on the last record. A later IDAT run
// can come at any time, so the first run's records are final only at the end of the check. A
// sink that writes its rows gets the rows before the first IDAT chunk at once, the rows after
// the first run as soon as they are final (ahead of the run's rows, which it must put back in
// order), and the first run's rows at the end. A sink that wants only the totals gets every row
// as soon as the check has no use for its record. The first IDAT run and the record after it
// stay in the chunk list for the analyses; every other record leaves the list when handed out.
// The messages of an IDAT chunk of a run whose walk found nothing to say: its record's lines,
// its contents line, "CRC ok" and the hint of the IDAT chunk after it.
constexpr std::array<uint8_t, 7> kPlainTags = {
    MessageList::TagOf(RecordLine::Heading, SevInfo),
    MessageList::TagOf(RecordLine::TypeLine, SevInfo),
    MessageList::TagOf(RecordLine::Properties, SevInfo),
    MessageList::TagOf(Fixed("contents: Image data"), SevInfo),
    MessageList::TagOf(RecordLine::CrcOk, SevInfo),
    MessageList::TagOf(Fixed("Hint: Refer to the last IDAT chunk for decompression details"), SevInfo),
    MessageList::TagOf(Fixed("and image statistics."), SevInfo),
};

class RowRelease {
 public:
  RowRelease(CheckContext& ctx, CheckSink& sink) : ctx_(ctx), sink_(sink), mode_(sink.RowStreaming()) {}

  // After each walk. The record just walked is the last one of the list: the next walk may still
  // add to it.
  void AfterWalk() {
    if (mode_ == CheckSink::Streaming::Keep) return;
    for (tChunk* front = Front(); front != nullptr && front != ctx_.State.LastChunk && MayGo(*front); front = Front())
      Release(*front);
    if (mode_ == CheckSink::Streaming::WhenFinal) {
      RetireWaiting();
      ReleaseAhead();
    }
  }
  // The run is over: everything left is final.
  void Finish() {
    if (mode_ == CheckSink::Streaming::Keep) return;
    CheckState& st = ctx_.State;
    RetiredIdatParts& parts = st.RetiredIdat;
    if (parts.KeepsRows) {
      // The retired rows come first: the records still in the list follow them.
      int64_t position = parts.FirstDataPos;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto made = parts.Records.find(i);
        if (made != parts.Records.end()) {
          sink_.RowFinal(*made->second, false);
          parts.Records.erase(made);
        } else {
          tChunk record;
          parts.WritePlainRecord(i, position, record);
          sink_.RowFinal(record, false);
        }
        position += int64_t{parts.Lengths[i]} + 12;
      }
    }
    for (tChunk* front = Front(); front != nullptr; front = Front()) Release(*front);
    parts = RetiredIdatParts{};
    st.FirstChunk = st.LastChunk = st.LastIdatChunk = st.SourceChunk = nullptr;  // the sink may free them all now
    st.SecondOfIccpSrgb = st.MdcvChunk = st.Apng.EarlyFrameControl = st.Idot.Chunk = nullptr;
    for (IdotSegment& segment : st.Idot.Segments) segment.FirstIdat = nullptr;
  }

 private:
  static bool IsIdat(const tChunk& c) { return std::memcmp(c.ChunkType.data(), "IDAT", 4) == 0; }

  // The rows not handed out yet are the records of the chunk list after the last one kept in it.
  tChunk* Front() const {
    if (done_) return nullptr;
    return kept_ != nullptr ? kept_->Next : ctx_.State.FirstChunk;
  }

  bool MayGo(const tChunk& c) const {
    if (ctx_.Png3 && RecordPinned(ctx_, c)) return false;
    if (mode_ == CheckSink::Streaming::WhenFinal) return area_ == Before && !IsIdat(c);
    return NoHintToCome(c);
  }
  bool NoHintToCome(const tChunk& c) const {
    const CheckState& st = ctx_.State;
    return !(&c == st.LastIdatChunk && st.PreviousWasIdat);  // the next IDAT chunk adds its hint
  }

  // A sink that writes its rows: the records after the first IDAT run and the record that ends
  // it go as soon as they are final, as they would to a sink that wants the totals, while the
  // run's records wait in the chunk list (Front() stays at the run's first record).
  void ReleaseAhead() {
    CheckState& st = ctx_.State;
    if (runEnd_ == nullptr) {
      // The run's end is found once, walking on from where the last look stopped.
      if (scan_ == nullptr) {
        tChunk* front = Front();
        if (front == nullptr || !IsIdat(*front)) return;  // the walk has not reached the run yet
        scan_ = front;
      }
      while (scan_->Next != nullptr && IsIdat(*scan_->Next)) scan_ = scan_->Next;
      if (scan_->Next == nullptr) return;  // the run goes on
      runEnd_ = scan_->Next;
    }
    for (tChunk* c = runEnd_->Next; c != nullptr && c != st.LastChunk && !(ctx_.Png3 && RecordPinned(ctx_, *c)) && NoHintToCome(*c);
         c = runEnd_->Next) {
      runEnd_->Next = c->Next;
      if (st.LastIdatChunk == c) st.LastIdatChunk = nullptr;
      if (st.SourceChunk == c) st.SourceChunk = nullptr;
      c->Next = nullptr;
      sink_.RowFinal(*c, false);
    }
  }

  // A record of the first IDAT run that the walk is done with leaves the chunk list, and the run
  // keeps what RetiredIdatParts says. The PNG Third Edition checks read the run's records
  // themselves; a sink that wants only the totals must not get a cut record's messages back
  // without its cut; and the odd records that a sink which writes the rows keeps whole are few:
  // past those, the rest of the run keeps its records.
  bool Retire(tChunk& record) {
    static constexpr std::size_t kMostKeptWhole = 4096;
    RetiredIdatParts& parts = ctx_.State.RetiredIdat;
    if (ctx_.Png3 || parts.Closed) return false;
    const bool keepsRows = mode_ == CheckSink::Streaming::WhenFinal;
    const bool follows = parts.size() == 0 || (record.DataPos == parts.NextDataPos &&
                                               int64_t{record.Number} == parts.FirstNumber + static_cast<int64_t>(parts.size()));
    const bool plain = keepsRows && record.Status == (1u | (SevInfo << 1)) &&
                       record.Messages.TagsAre(kPlainTags.data(), kPlainTags.size());
    if (record.Length < 0 || !follows || (!keepsRows && record.OutputCut()) ||
        (keepsRows && !plain && parts.Records.size() >= kMostKeptWhole)) {
      parts.Closed = true;
      return false;
    }
    if (parts.size() == 0) {
      parts.FirstNumber = record.Number;
      parts.FirstDataPos = record.DataPos;
      parts.KeepsRows = keepsRows;
      std::copy(kPlainTags.begin(), kPlainTags.end(), parts.PlainTags.begin());
      parts.PlainTagCount = kPlainTags.size();
    }
    if (keepsRows) {
      parts.Crcs.push_back(record.Crc);
      if (!plain) {
        auto whole = std::make_unique<tChunk>();
        whole->Number = record.Number;
        whole->DataPos = record.DataPos;
        whole->ChunkType = record.ChunkType;
        whole->Length = record.Length;
        whole->Remaining = record.Remaining;
        whole->Crc = record.Crc;
        whole->Status = record.Status;
        whole->Messages.TakeFrom(record.Messages);
        parts.Records[parts.size()] = std::move(whole);
      }
    }
    parts.Lengths.push_back(record.Length);
    parts.NextDataPos = record.DataPos + record.Length + 12;
    return true;
  }

  // A sink that writes the rows: the records of the first IDAT run wait at the front of the list
  // for the end of the check; each one the walk is done with is retired, except the run's last
  // (the run is known to go on past a record when an IDAT record follows it), so that the run's
  // end is still found from the list.
  void RetireWaiting() {
    CheckState& st = ctx_.State;
    for (tChunk* front = Front(); front != nullptr && area_ == Before && front != st.LastChunk && IsIdat(*front) &&
                                  front->Next != nullptr && IsIdat(*front->Next) && NoHintToCome(*front);
         front = Front()) {
      if (!Retire(*front)) return;
      if (kept_ == nullptr)
        st.FirstChunk = front->Next;
      else
        kept_->Next = front->Next;
      if (st.LastIdatChunk == front) st.LastIdatChunk = nullptr;
      if (st.SourceChunk == front) st.SourceChunk = nullptr;
      if (scan_ == front) scan_ = nullptr;
      front->Next = nullptr;
      sink_.RecordRetired(*front);
    }
  }

  void Release(tChunk& record) {
    CheckState& st = ctx_.State;
    if (area_ == Before && IsIdat(record)) area_ = FirstRun;
    bool linked = area_ == FirstRun;
    if (linked && !IsIdat(record)) area_ = After;  // the record that ends the first run stays too
    if (linked && area_ == FirstRun && mode_ == CheckSink::Streaming::AtOnce && Retire(record)) linked = false;
    if (&record == st.LastChunk) done_ = true;
    if (linked) {
      kept_ = &record;
    } else {
      if (kept_ == nullptr)
        st.FirstChunk = record.Next;
      else
        kept_->Next = record.Next;
      if (st.LastChunk == &record) st.LastChunk = kept_;
      if (st.LastIdatChunk == &record) st.LastIdatChunk = nullptr;
      if (st.SourceChunk == &record) st.SourceChunk = nullptr;
      record.Next = nullptr;
    }
    sink_.RowFinal(record, linked);
  }

  enum Area { Before, FirstRun, After };
  CheckContext& ctx_;
  CheckSink& sink_;
  const CheckSink::Streaming mode_;
  Area area_ = Before;      // where the next record to hand out lies
  tChunk* kept_ = nullptr;  // the last record handed out that stays in the chunk list
  bool done_ = false;       // the last record has been handed out
  tChunk* scan_ = nullptr;    // the first IDAT run's last record found so far (rows written out)
  tChunk* runEnd_ = nullptr;  // the record after that run, once walked
};

}  // namespace

void GridReset(CheckContext& ctx, CheckSink& sink) {
  sink.DisposeRecords();
  ctx.ResetCheckState();
  sink.Cleared();
}

CheckResult CheckFile(CheckContext& ctx, CheckSink& sink, const std::string& name) {
  ctx.CheckedFile.Close();
  return CheckOpenFile(ctx, sink, name);
}

CheckResult CheckOpenFile(CheckContext& ctx, CheckSink& sink, const std::string& name) {
  CheckResult result;
  std::string fatal = "Fatal internal error!";
  StopKind stop = StopKind::Internal;
  bool success = false;
  RowRelease release(ctx, sink);
  try {
    sink.RunStarted(name);
    if (ctx.CheckedFile.IsOpen())
      ctx.CheckedFile.Seek(0);
    else if (!ctx.CheckedFile.Open(name)) {
      fatal = "Can't access file!";
      stop = StopKind::CannotAccess;
      result.Errno = ctx.CheckedFile.OpenError();
      throw PlannedAbort{};
    }
    if (!ReadStreamToEnd(ctx.CheckedFile)) {
      fatal = "Can't access file!";
      stop = StopKind::CannotAccess;
      throw PlannedAbort{};
    }
    GridReset(ctx, sink);
    ctx.FileSize = ctx.CheckedFile.Size();
    FileFacts facts;
    facts.Name = name;
    facts.Size = ctx.FileSize;
    facts.Mode = ctx.CheckedFile.Mode();
    if (ctx.CheckedFile.LastWriteTime(facts.LastWrite)) {
      std::tm tm{};
      localtime_r(&facts.LastWrite, &tm);
      facts.HasTime = true;
      facts.LocalWrite = LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    sink.FileOpened(facts);

    uint8_t signature[8];
    if (ctx.CheckedFile.Read(signature, 8) != 8) {
      fatal = "Premature EOF, or read error!";
      stop = StopKind::PrematureEnd;
      throw PlannedAbort{};
    }
    if (std::memcmp(signature, kPngSignature, 8) != 0) {
      fatal = "Not a PNG file (file signature mismatch)!";
      stop = StopKind::NotPng;
      throw PlannedAbort{};
    }

    for (int i = 1; ctx.CheckedFile.Position() < ctx.FileSize; ++i) {
      tChunk& chunk = sink.NewRecord(i);
      ctx.LinkRecord(chunk);
      chunk.Number = i;
      sink.RowStarted(chunk);
      const bool goOn = WalkChunk(ctx, chunk);
      if (chunk.OutputCut()) LowerWorst(SevNotice, chunk);
      sink.RowWalked(chunk, ctx.State.ContentsText);
      release.AfterWalk();
      if (!goOn) {
        fatal = "Premature EOF, or read error!";
        stop = StopKind::PrematureEnd;
        throw PlannedAbort{};
      }
    }

    FinishWalk(ctx);
    ReportMissingIend(ctx, sink);
    success = true;
  } catch (const PlannedAbort&) {
  } catch (const CheckAborted&) {
    fatal = "Fatal internal error!";
    stop = StopKind::Internal;
  } catch (const std::exception&) {
    fatal = "Fatal internal error!";
    stop = StopKind::Internal;
  }

  release.Finish();
  ctx.CheckedFile.Close();
  // Data read ahead that no analysis took (the walk ended inside the run) goes with the file.
  ctx.State.Ahead = ImageDataAhead{};
  result.Completed = success;
  if (!success) {
    result.FatalText = fatal;
    result.Stop = stop;
  }
  RunOutcome end;
  end.ErrorCount = ctx.State.ErrorCount;
  end.WarningCount = ctx.State.WarningCount;
  end.Result = result;
  sink.RunEnded(end);
  return result;
}

}  // namespace quillet
