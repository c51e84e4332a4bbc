#include "check/CheckRun.h"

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

std::string TwoDigits(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

std::string DefaultShortDate(const LocalDateTime& t) {
  return Dec(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day);
}
std::string DefaultLongTime(const LocalDateTime& t) {
  return TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second);
}

// After a walk that reached the end of the file: a file that ends without a checked IEND chunk
// is damaged however clean its chunks were. The error goes on the last chunk's record, after its
// own messages; a file of the signature alone gets a row of its own for it, with the cells of a
// chunk whose header could not be read. A walk that stopped early is reported by its fatal text
// instead, and the chunk it stopped in may have been the IEND chunk itself.
void ReportMissingIend(CheckContext& ctx, CheckView& view) {
  if (ctx.ChunkSeen(Known("IEND"))) return;
  tChunk* last = ctx.State.LastChunk;
  if (last == nullptr) {
    view.SetRowCount(2);
    std::unique_ptr<tChunk> owned = ctx.CreateRecord();
    last = owned.get();
    last->Number = 1;
    view.AttachRecord(1, std::move(owned));
    ctx.AddMessage(SevInfo, Join("*** Chunk #", last->Number, ":"), *last);
    view.SetCell(0, 1, " " + Dec(last->Number));
    view.SetCell(1, 1, " " + TypeText(*last));
    view.SetCell(2, 1, " ?");
    view.SetCell(5, 1, std::string());
  }
  ctx.AddMessage(SevError, "Missing IEND chunk.", *last);
  LowerWorst(SevError, *last);
}

}  // namespace

std::string FormatFileDate(const RegionalSettings& regional, const LocalDateTime& when) {
  std::string text = regional.ShortDate ? regional.ShortDate(when) : DefaultShortDate(when);
  if (when.Hour != 0 || when.Minute != 0 || when.Second != 0)
    text += " " + (regional.LongTime ? regional.LongTime(when) : DefaultLongTime(when));
  return text;
}

void GridReset(CheckContext& ctx, CheckView& view) {
  view.DisposeRecords();
  ctx.ResetCheckState();
  view.SetRowCount(2);
  for (int col = 0; col < GridColumns; ++col) view.SetCell(col, 1, std::string());
}

CheckResult CheckFile(CheckContext& ctx, CheckView& view, const std::string& name) {
  ctx.CheckedFile.Close();
  return CheckOpenFile(ctx, view, name);
}

CheckResult CheckOpenFile(CheckContext& ctx, CheckView& view, const std::string& name) {
  CheckResult result;
  std::string fatal = "Fatal internal error!";
  bool success = false;
  try {
    view.SetFileLabel(name);
    if (ctx.CheckedFile.IsOpen())
      ctx.CheckedFile.Seek(0);
    else if (!ctx.CheckedFile.Open(name)) {
      fatal = "Can't access file!";
      throw PlannedAbort{};
    }
    GridReset(ctx, view);
    ctx.FileSize = ctx.CheckedFile.Size();
    view.SetSizeLabel(Dec(ctx.FileSize));
    std::time_t mtime = 0;
    if (ctx.CheckedFile.LastWriteTime(mtime)) {
      std::tm tm{};
      localtime_r(&mtime, &tm);
      LocalDateTime when{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
      view.SetDateLabel(FormatFileDate(ctx.Regional, when));
    } else {
      view.SetDateLabel(std::string());
    }
    view.SetErrorsLabel(std::string());
    view.SetWarningsLabel(std::string());
    view.SetErrorsImage(Icon::Cleared);
    view.SetWarningsImage(Icon::Cleared);

    uint8_t signature[8];
    if (ctx.CheckedFile.Read(signature, 8) != 8) {
      fatal = "Premature EOF, or read error!";
      throw PlannedAbort{};
    }
    if (std::memcmp(signature, kPngSignature, 8) != 0) {
      fatal = "Not a PNG file (file signature mismatch)!";
      throw PlannedAbort{};
    }

    for (int i = 1; ctx.CheckedFile.Position() < ctx.FileSize; ++i) {
      view.SetRowCount(i + 1);
      std::unique_ptr<tChunk> owned = ctx.CreateRecord();
      tChunk& chunk = *owned;
      chunk.Number = i;
      view.AttachRecord(i, std::move(owned));
      view.SetCell(0, i, " " + Dec(i));
      const bool goOn = WalkChunk(ctx, chunk);
      if (chunk.OutputCut) LowerWorst(SevError, chunk);
      view.SetCell(1, i, " " + TypeText(chunk));
      view.SetCell(2, i, chunk.Length >= 0 ? " " + Dec(chunk.Length) : std::string(" ?"));
      view.SetCell(5, i, ctx.State.ContentsText);
      if (!goOn) {
        fatal = "Premature EOF, or read error!";
        throw PlannedAbort{};
      }
    }

    FinishWalk(ctx);
    ReportMissingIend(ctx, view);

    view.SetErrorsLabel(Dec(ctx.State.ErrorCount));
    view.SetErrorsImage(ctx.State.ErrorCount == 0 ? Icon::Ok : Icon::Error);
    view.SetWarningsLabel(Dec(ctx.State.WarningCount));
    view.SetWarningsImage(ctx.State.WarningCount == 0 ? Icon::Ok : Icon::Warning);
    success = true;
  } catch (const PlannedAbort&) {
  } catch (const CheckAborted&) {
    fatal = "Fatal internal error!";
  } catch (const std::exception&) {
    fatal = "Fatal internal error!";
  }

  ctx.CheckedFile.Close();
  view.ApplyResizeRule();
  if (!success) {
    view.ShowFatalMessage(fatal, "Error");
    view.SetErrorsLabel(Dec(int64_t{ctx.State.ErrorCount} + 1));
    view.SetErrorsImage(Icon::Error);
  }
  result.Completed = success;
  if (!success) result.FatalText = fatal;
  return result;
}

}  // namespace quillet
