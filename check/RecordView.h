// The recording view: it keeps what the main window would show (labels, icons, the rows with
// their records, the fatal texts) for the command line, the tests, the benchmarks and the fuzz
// target. Records are kept in blocks, a row as its record and its contents text; the number,
// type and length cells are the record's own fields, as the check run writes them.
//
// With a row sink, the view streams: each row goes to the sink as soon as it is final and its
// record is freed then, so a check of a million chunks holds only the rows that are not final
// yet (the records of an IDAT run wait for its analysis).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/CheckRun.h"

namespace quillet {

class RecordView : public CheckView {
 public:
  // A row handed out: its number, its record, its contents text.
  using RowSink = std::function<void(int row, const tChunk& record, std::string_view contents)>;

  RecordView();
  RecordView(RowSink sink, Streaming mode);
  ~RecordView() override;
  // Makes the view stream, before a check starts: WhenFinal for a sink that writes the rows,
  // AtOnce for one that only counts them.
  void SetRowSink(RowSink sink, Streaming mode) {
    sink_ = std::move(sink);
    mode_ = sink_ ? mode : Streaming::Keep;
  }

  std::string FileLabel, SizeLabel, DateLabel, ErrorsLabel, WarningsLabel;
  Icon ErrorsImage = Icon::Cleared, WarningsImage = Icon::Cleared;
  bool SizeShown = false;                  // the run got past opening the file
  std::vector<std::string> FatalMessages;  // texts of the run's message boxes
  int ResizeCount = 0;

  void SetFileLabel(const std::string& t) override { FileLabel = t; }
  void SetSizeLabel(const std::string& t) override;
  void SetDateLabel(const std::string& t) override { DateLabel = t; }
  void SetErrorsLabel(const std::string& t) override { ErrorsLabel = t; }
  void SetWarningsLabel(const std::string& t) override { WarningsLabel = t; }
  void SetErrorsImage(Icon i) override { ErrorsImage = i; }
  void SetWarningsImage(Icon i) override { WarningsImage = i; }
  void SetRowCount(int rows) override;
  void SetCell(int column, int row, const std::string& text) override;
  void SetNumberCell(int row, const tChunk& record) override;
  void SetChunkCells(int row, const tChunk& record, const std::string& contents) override;
  void AttachRecord(int row, std::unique_ptr<tChunk> record) override;
  tChunk& NewRecord(int row) override;
  void DisposeRecords() override;
  void ApplyResizeRule() override { ++ResizeCount; }
  void ShowFatalMessage(const std::string& text, const std::string&) override { FatalMessages.push_back(text); }
  Streaming RowStreaming() const override { return mode_; }
  void RowFinal(int row, tChunk& record, bool linked) override;

  // Rows including the header row 0, as the grid has them.
  std::size_t RowCount() const { return static_cast<std::size_t>(rowCount_); }
  // Row n's record (rows from 1), or null (none, or handed out by a streaming view).
  const tChunk* Record(std::size_t row) const;
  tChunk* Record(std::size_t row);
  // The text of a cell; columns 3 and 4 are drawn from the record and have none.
  std::string Cell(int column, std::size_t row) const;
  // Chunk rows with a record, those handed out included.
  std::size_t RecordCount() const;
  // The text of the run's message box, or empty.
  std::string FatalText() const { return FatalMessages.empty() ? std::string() : FatalMessages.back(); }

 private:
  // A row in 8 bytes: a million of them wait for their IDAT run's analysis at once.
  struct Row {
    uint32_t Record = kNoRecord;  // slot in the blocks, or kAttached | index in attached_
    uint32_t Contents : 24 = 0;   // index in contents_
    uint32_t Cells : 8 = 0;       // bit c: cell c written
  };
  // kHandedOut: a row handed out ahead of rows before it, kept until they have gone.
  static constexpr uint32_t kNoRecord = 0xFFFFFFFF, kHandedOut = 0xFFFFFFFE, kAttached = 0x80000000;
  static constexpr std::size_t kBlockRecords = 1024;
  Row* At(std::size_t row);
  const Row* At(std::size_t row) const;
  tChunk* Resolve(uint32_t slot) const;
  uint32_t Allocate();
  uint32_t ContentsIndex(const std::string& text);
  void Free(uint32_t slot);

  RowSink sink_;
  Streaming mode_ = Streaming::Keep;
  int rowCount_ = 0;
  std::size_t firstRow_ = 1;
  std::size_t handedOut_ = 0;  // rows handed out in this run  // rows_[0] is this row; a streaming view has handed out the rows before it
  std::deque<Row> rows_;
  // Contents texts are few (the table's descriptions and two more), each kept once.
  std::vector<std::string> contents_{std::string()};
  std::unordered_map<std::string, uint32_t> contentsIndex_;
  uint32_t lastContents_ = 0;  // rows in a row mostly have the same
  // Records live in blocks of kBlockRecords; freed slots are used again.
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  uint32_t slots_ = 0;  // slots handed out from the blocks so far
  std::vector<uint32_t> free_;
  std::vector<std::unique_ptr<tChunk>> attached_;  // records handed in through AttachRecord
};

}  // namespace quillet
