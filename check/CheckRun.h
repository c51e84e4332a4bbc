// One check run of one file, handed to a sink as facts: the file, its chunks' rows, the end.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "engine/CheckContext.h"

namespace quillet {

// The facts of the file checked, known once it is open.
struct FileFacts {
  std::string Name;            // as the run was given it
  int64_t Size = 0;            // bytes
  bool HasTime = false;        // a last-write time is known (a source in memory has none)
  std::time_t LastWrite = 0;   // when HasTime
  LocalDateTime LocalWrite;    // the same in local time (TZ), when HasTime
  uint32_t Mode = 0;           // the file's st_mode; 0 for a source in memory
};

// Why a check ended before the end of the file's chunks.
enum class StopKind : uint8_t {
  None,
  CannotAccess,  // the file could not be opened or read at all
  PrematureEnd,  // the file ends inside the signature or a chunk, or a read failed there
  NotPng,        // the file signature is not PNG's
  Internal,      // the check itself failed (out of memory, an internal abort)
};

struct CheckResult {
  bool Completed = false;  // all chunks walked and the totals shown
  std::string FatalText;   // empty when completed
  StopKind Stop = StopKind::None;
  int Errno = 0;  // CannotAccess: the system's reason when the file could not be opened, or 0
};

// How a run ends: the totals of its messages, and its stop, if any.
struct RunOutcome {
  int32_t ErrorCount = 0;  // messages only; the stop is not counted
  int32_t WarningCount = 0;
  CheckResult Result;
};

// What a check run hands its findings to, in order: the run's start (the name), the file's
// facts once it is open, each chunk's row (its record, given by the sink, when its walk starts
// and when it is done, with the contents text), each row once it is final (for a sink that
// streams), and the end. Nothing here is a label, a cell or an icon: each front end renders the
// findings its own way.
class CheckSink {
 public:
  virtual ~CheckSink() = default;
  virtual void RunStarted(const std::string& /*name*/) {}
  virtual void FileOpened(const FileFacts& /*facts*/) {}
  // A new record for chunk `number` (from 1), owned by the sink until DisposeRecords.
  virtual tChunk& NewRecord(int number) = 0;
  // The record's walk starts (its number is set) and is done (the type, length and contents).
  virtual void RowStarted(const tChunk& /*record*/) {}
  virtual void RowWalked(const tChunk& /*record*/, const std::string& /*contents*/) {}
  virtual void RunEnded(const RunOutcome& /*end*/) {}
  // Destroys every record the sink holds; then the run's state is cleared and Cleared follows.
  virtual void DisposeRecords() = 0;
  virtual void Cleared() {}

  // A sink may take the rows while the run goes on, and free their records then, so that its
  // memory does not grow with the number of chunks.
  enum class Streaming {
    Keep,       // every row stays (the grid)
    WhenFinal,  // once nothing can be added to a row any more (the rows are written out): in row
                // order, except that the rows after the first IDAT run come as soon as they are
                // final, before the run's own rows
    AtOnce,     // as soon as the check has no use for a record (only the totals are wanted)
  };
  virtual Streaming RowStreaming() const { return Streaming::Keep; }
  // For a sink that streams: the record's row is final, after every row before it (WhenFinal:
  // or ahead of the first IDAT run's rows, see there). `linked`: the record stays in the chunk
  // list, which the image data analysis reads, and must be kept until the run ends (its messages
  // may go); otherwise it has left the list and may be freed at once. Every row of a run has
  // been handed out by the time CheckFile returns.
  virtual void RowFinal(tChunk& /*record*/, bool /*linked*/) {}
  // WhenFinal: the check has taken what it needs of a record whose row is not final yet (a chunk
  // of the first IDAT run), which may be freed now; the row comes later through RowFinal with a
  // record of the check's own that holds the same.
  virtual void RecordRetired(tChunk& /*record*/) {}
};

// Disposes the sink's records and clears the check state (a sink that shows a grid shows the
// header and one empty row).
void GridReset(CheckContext& ctx, CheckSink& sink);

// Checks one file. Never throws for a failed check: the fatal text has gone to the sink's end
// and is returned. Exceptions other than the engine's own aborts (bad_alloc, ...) are
// reported as "Fatal internal error!" as well.
CheckResult CheckFile(CheckContext& ctx, CheckSink& sink, const std::string& name);
// The same for a file the caller has opened from `name` in ctx.CheckedFile already (it is read
// from its start and closed at the end); when none is open, `name` is opened as CheckFile does.
CheckResult CheckOpenFile(CheckContext& ctx, CheckSink& sink, const std::string& name);

// Checks one chunk; true when the file is at the next chunk and the run may go on.
bool WalkChunk(CheckContext& ctx, tChunk& chunk);
// Whether a record the walk is done with may still get messages from a later chunk in the PNG
// Third Edition mode (a frame not yet complete, a chunk that may turn out to stand between IDAT
// chunks), so that a streaming sink must keep it.
bool RecordPinned(const CheckContext& ctx, const tChunk& record);

}  // namespace quillet
