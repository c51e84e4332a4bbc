/*
 * Turns the calls of a check run into label texts, icons and grid cells. Each call is also passed
 * to the optional second sink, which then supplies the records; without it, each new record is
 * handed to its grid row. A row's number is shown before its walk, the other cells after it.
 */
#include "ui/WindowAdapter.h"

#include "engine/Format.h"
#include "report/Labels.h"

namespace quillet {

void WindowSlots::SetNumberCell(int row, const tChunk& record) { SetCell(0, row, Join(' ', record.Number).String()); }

void WindowSlots::SetChunkCells(int row, const tChunk& record, const std::string& contents) {
  SetCell(1, row, " " + TypeText(record));
  SetCell(2, row, record.Length >= 0 ? Join(' ', record.Length).String() : std::string(" ?"));
  SetCell(5, row, contents);
}

void WindowAdapter::RunStarted(const std::string& name) {
  if (records_ != nullptr) records_->RunStarted(name);
  window_.SetFileLabel(name);
}

void WindowAdapter::FileOpened(const FileFacts& facts) {
  if (records_ != nullptr) records_->FileOpened(facts);
  window_.SetSizeLabel(SizeLabelText(facts));
  window_.SetDateLabel(DateLabelText(facts, regional_));
  // Blanks the previous results, which stay blank until the run ends.
  window_.SetErrorsLabel(std::string());
  window_.SetWarningsLabel(std::string());
  window_.SetErrorsImage(Icon::Cleared);
  window_.SetWarningsImage(Icon::Cleared);
}

tChunk& WindowAdapter::NewRecord(int number) {
  // Row 0 is the header, so record 1 needs two rows.
  window_.SetRowCount(number + 1);
  if (records_ != nullptr) return records_->NewRecord(number);
  auto record = std::make_unique<tChunk>();
  // Taken before the move empties the pointer; it stays valid while the slot's owner keeps the
  // record.
  tChunk& ref = *record;
  window_.AttachRecord(number, std::move(record));
  return ref;
}

void WindowAdapter::RowStarted(const tChunk& record) {
  if (records_ != nullptr) records_->RowStarted(record);
  window_.SetNumberCell(record.Number, record);
}

void WindowAdapter::RowWalked(const tChunk& record, const std::string& contents) {
  if (records_ != nullptr) records_->RowWalked(record, contents);
  window_.SetChunkCells(record.Number, record, contents);
}

void WindowAdapter::RunEnded(const RunOutcome& end) {
  if (records_ != nullptr) records_->RunEnded(end);
  if (end.Result.Completed) {
    window_.SetErrorsLabel(ErrorsLabelText(end));
    window_.SetErrorsImage(end.ErrorCount == 0 ? Icon::Ok : Icon::Error);
    window_.SetWarningsLabel(WarningsLabelText(end));
    window_.SetWarningsImage(end.WarningCount == 0 ? Icon::Ok : Icon::Warning);
  }
  window_.ApplyResizeRule();
  // The box is modal, so the rows are laid out before it opens and the Errors label changes after
  // it. The warnings label and icon stay as they were.
  if (!end.Result.Completed) {
    window_.ShowFatalMessage(end.Result.FatalText, "Error");
    window_.SetErrorsLabel(ErrorsLabelText(end));
    window_.SetErrorsImage(Icon::Error);
  }
}

void WindowAdapter::DisposeRecords() {
  if (records_ != nullptr) records_->DisposeRecords();
  window_.DisposeRecords();
}

void WindowAdapter::Cleared() {
  if (records_ != nullptr) records_->Cleared();
  // Leaves the header and one row, whose six cells are emptied.
  window_.SetRowCount(2);
  for (int col = 0; col < GridColumns; ++col) window_.SetCell(col, 1, std::string());
}

}  // namespace quillet
