// The main window without a display: what the window would show (labels, icons, cells, the
// fatal texts) over a recording sink that keeps the rows and their records. For the tests of
// the window's behaviour and of the check through it.
#pragma once
#include <string>
#include <vector>

#include "check/RecordView.h"
#include "ui/WindowAdapter.h"

namespace quillet {

class RecordWindow : public CheckSink {
 public:
  RecordWindow() = default;

  std::string FileLabel, SizeLabel, DateLabel, ErrorsLabel, WarningsLabel;
  Icon ErrorsImage = Icon::Cleared, WarningsImage = Icon::Cleared;
  bool SizeShown = false;                  // the run got past opening the file
  std::vector<std::string> FatalMessages;  // texts of the run's message boxes
  int ResizeCount = 0;
  RegionalSettings Regional;               // for the date label
  RecordView Rows;                         // the rows and their records

  // Rows including the header row 0, as the grid has them.
  std::size_t RowCount() const { return Rows.RowCount(); }
  const tChunk* Record(std::size_t row) const { return Rows.Record(row); }
  tChunk* Record(std::size_t row) { return Rows.Record(row); }
  std::size_t RecordCount() const { return Rows.RecordCount(); }
  // The text of a grid cell; columns 3 and 4 are drawn from the record and have none.
  std::string Cell(int column, std::size_t row) const;
  // The text of the run's message box, or empty.
  std::string FatalText() const { return FatalMessages.empty() ? std::string() : FatalMessages.back(); }

  void RunStarted(const std::string& name) override { adapter_.RunStarted(name); }
  void FileOpened(const FileFacts& facts) override { adapter_.FileOpened(facts); }
  tChunk& NewRecord(int number) override { return adapter_.NewRecord(number); }
  void RowStarted(const tChunk& record) override { adapter_.RowStarted(record); }
  void RowWalked(const tChunk& record, const std::string& contents) override { adapter_.RowWalked(record, contents); }
  void RunEnded(const RunOutcome& end) override { adapter_.RunEnded(end); }
  void DisposeRecords() override { adapter_.DisposeRecords(); }
  void Cleared() override { adapter_.Cleared(); }
  Streaming RowStreaming() const override { return adapter_.RowStreaming(); }
  void RowFinal(tChunk& record, bool linked) override { adapter_.RowFinal(record, linked); }

 private:
  // The slots write the fields above; the rows are the recording sink's, the cells are drawn
  // from its records.
  class Slots : public WindowSlots {
   public:
    explicit Slots(RecordWindow& w) : w_(w) {}
    void SetFileLabel(const std::string& t) override { w_.FileLabel = t; }
    void SetSizeLabel(const std::string& t) override {
      w_.SizeLabel = t;
      w_.SizeShown = true;
    }
    void SetDateLabel(const std::string& t) override { w_.DateLabel = t; }
    void SetErrorsLabel(const std::string& t) override { w_.ErrorsLabel = t; }
    void SetWarningsLabel(const std::string& t) override { w_.WarningsLabel = t; }
    void SetErrorsImage(Icon i) override { w_.ErrorsImage = i; }
    void SetWarningsImage(Icon i) override { w_.WarningsImage = i; }
    void SetRowCount(int) override {}
    void SetCell(int, int, const std::string&) override {}
    void AttachRecord(int, std::unique_ptr<tChunk>) override {}
    void SetNumberCell(int, const tChunk&) override {}
    void SetChunkCells(int, const tChunk&, const std::string&) override {}
    void DisposeRecords() override {}
    void ApplyResizeRule() override { ++w_.ResizeCount; }
    void ShowFatalMessage(const std::string& text, const std::string&) override { w_.FatalMessages.push_back(text); }

   private:
    RecordWindow& w_;
  };
  Slots windowSlots_{*this};
  WindowAdapter adapter_{windowSlots_, Regional, &Rows};
};

}  // namespace quillet
