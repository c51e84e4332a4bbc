// One check run of one file, written to a view with the main window's slots.
#pragma once
#include <memory>
#include <string>

#include "engine/CheckContext.h"

namespace quillet {

// Status icons of the MYICONS strip.
enum class Icon { Cleared = -1, Error = 0, Warning = 1, Notice = 2, Ok = 3 };

// Grid columns.
constexpr int GridColumns = 6;

// What a check run writes to: five texts, two icons and a grid whose rows own their records.
class CheckView {
 public:
  virtual ~CheckView() = default;
  virtual void SetFileLabel(const std::string& text) = 0;
  virtual void SetSizeLabel(const std::string& text) = 0;
  virtual void SetDateLabel(const std::string& text) = 0;
  virtual void SetErrorsLabel(const std::string& text) = 0;
  virtual void SetWarningsLabel(const std::string& text) = 0;
  virtual void SetErrorsImage(Icon icon) = 0;
  virtual void SetWarningsImage(Icon icon) = 0;
  // Row 0 is the header; rows from 1 belong to chunks.
  virtual void SetRowCount(int rows) = 0;
  virtual void SetCell(int column, int row, const std::string& text) = 0;
  virtual void AttachRecord(int row, std::unique_ptr<tChunk> record) = 0;
  // The cells of a chunk's row: the number (written before the walk), then type, length and
  // contents (after it). By default their texts go to SetCell; a view that draws them from the
  // record needs only the contents, and is spared building texts a million times.
  virtual void SetNumberCell(int row, const tChunk& record);
  virtual void SetChunkCells(int row, const tChunk& record, const std::string& contents);
  // A new record for `row`, owned by the view: by default one on the heap, handed to
  // AttachRecord. A view that keeps many records may keep them in blocks of its own instead.
  virtual tChunk& NewRecord(int row);
  // A view may hand its rows out while the run goes on, and free their records then, so that its
  // memory does not grow with the number of chunks.
  enum class Streaming {
    Keep,       // every row stays (the grid)
    WhenFinal,  // once nothing can be added to a row any more (the rows are written out): in row
                // order, except that the rows after the first IDAT run come as soon as they are
                // final, before the run's own rows
    AtOnce,     // as soon as the check has no use for a record (only the totals are wanted)
  };
  virtual Streaming RowStreaming() const { return Streaming::Keep; }
  // For a view that streams: row `row` is handed out, after every row before it (WhenFinal: or
  // ahead of the first IDAT run's rows, see there). `linked`: the record stays in the chunk
  // list, which the image data analysis reads, and must be kept until the run ends (its messages
  // may go); otherwise it has left the list and may be freed at once.
  // Every row of a run has been handed out by the time CheckFile returns.
  virtual void RowFinal(int /*row*/, tChunk& /*record*/, bool /*linked*/) {}
  // Destroys every record held by a row and every cached all-chunk log window.
  virtual void DisposeRecords() = 0;
  // Recomputes the contents column's width after rows were added.
  virtual void ApplyResizeRule() = 0;
  // Modal box with an OK button and the exclamation icon.
  virtual void ShowFatalMessage(const std::string& text, const std::string& caption) = 0;
};

// Disposes the records, clears the check state, leaves the header and one empty row.
void GridReset(CheckContext& ctx, CheckView& view);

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

// Checks one file. Never throws for a failed check: the fatal text has been shown through the
// view and is returned. Exceptions other than the engine's own aborts (bad_alloc, ...) are
// reported as "Fatal internal error!" as well.
CheckResult CheckFile(CheckContext& ctx, CheckView& view, const std::string& name);
// The same for a file the caller has opened from `name` in ctx.CheckedFile already (it is read
// from its start and closed at the end); when none is open, `name` is opened as CheckFile does.
CheckResult CheckOpenFile(CheckContext& ctx, CheckView& view, const std::string& name);

// Checks one chunk; true when the file is at the next chunk and the run may go on.
bool WalkChunk(CheckContext& ctx, tChunk& chunk);
// Whether a record the walk is done with may still get messages from a later chunk in the PNG
// Third Edition mode (a frame not yet complete, a chunk that may turn out to stand between IDAT
// chunks), so that a streaming view must keep it.
bool RecordPinned(const CheckContext& ctx, const tChunk& record);

// The date label text for a last-write time: short date, and the long time unless midnight.
std::string FormatFileDate(const RegionalSettings& regional, const LocalDateTime& when);

}  // namespace quillet
