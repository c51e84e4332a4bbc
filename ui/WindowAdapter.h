// The main window's behaviour on a check run's findings: the label texts and their formats, the
// status icons, the grid's rows and cells, the fatal message box, and the Errors label that
// counts a stop as one more error. Plain C++, so that the tests check it without a display.
#pragma once
#include <memory>
#include <string>

#include "check/CheckRun.h"

namespace quillet {

// Status icons of the MYICONS strip.
enum class Icon { Cleared = -1, Error = 0, Warning = 1, Notice = 2, Ok = 3 };

// Grid columns.
constexpr int GridColumns = 6;

// What the main window has: five texts, two icons and a grid whose rows own their records.
class WindowSlots {
 public:
  virtual ~WindowSlots() = default;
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
  // contents (after it). By default their texts go to SetCell; a window that draws them from the
  // record needs only the contents, and is spared building texts a million times.
  virtual void SetNumberCell(int row, const tChunk& record);
  virtual void SetChunkCells(int row, const tChunk& record, const std::string& contents);
  // Destroys every record held by a row and every cached all-chunk log window.
  virtual void DisposeRecords() = 0;
  // Recomputes the contents column's width after rows were added.
  virtual void ApplyResizeRule() = 0;
  // Modal box with an OK button and the exclamation icon.
  virtual void ShowFatalMessage(const std::string& text, const std::string& caption) = 0;
};

// A check sink that shows the run in the window's slots. The records are the grid rows' (each
// attached to its row), or, when `records` is given, that sink's, which gets every call of the
// run as well (its streaming included); the slots then get the texts, icons and cells only.
class WindowAdapter : public CheckSink {
 public:
  WindowAdapter(WindowSlots& window, const RegionalSettings& regional, CheckSink* records = nullptr)
      : window_(window), regional_(regional), records_(records) {}

  void RunStarted(const std::string& name) override;
  void FileOpened(const FileFacts& facts) override;
  tChunk& NewRecord(int number) override;
  void RowStarted(const tChunk& record) override;
  void RowWalked(const tChunk& record, const std::string& contents) override;
  void RunEnded(const RunOutcome& end) override;
  void DisposeRecords() override;
  void Cleared() override;
  Streaming RowStreaming() const override { return records_ != nullptr ? records_->RowStreaming() : Streaming::Keep; }
  void RowFinal(tChunk& record, bool linked) override {
    if (records_ != nullptr) records_->RowFinal(record, linked);
  }

 private:
  WindowSlots& window_;
  const RegionalSettings& regional_;
  CheckSink* records_;
};

}  // namespace quillet
