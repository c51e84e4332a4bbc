// The recording sink: it keeps what a check run hands out (the file's facts, the rows with their
// records and contents texts, the end) for the command line, the report, the tests, the
// benchmarks and the fuzz target. Records are kept in blocks, a row as its record and its
// contents text.
//
// With a row sink, it streams: each row goes to the row sink as soon as it is final and its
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

class RecordView : public CheckSink {
 public:
  // A row handed out: its number, its record, its contents text.
  using RowSink = std::function<void(int row, const tChunk& record, std::string_view contents)>;

  RecordView();
  RecordView(RowSink sink, Streaming mode);
  ~RecordView() override;
  // Makes the sink stream, before a check starts: WhenFinal for a sink that writes the rows,
  // AtOnce for one that only counts them. AtOnce without a sink: nothing is wanted of the rows
  // but that they go (a check for the totals alone), and no row's contents text is kept.
  void SetRowSink(RowSink sink, Streaming mode) {
    sink_ = std::move(sink);
    mode_ = sink_ || mode == Streaming::AtOnce ? mode : Streaming::Keep;
  }

  std::string Name;          // the name the last run was given
  bool Opened = false;       // the last run got past opening the file: Facts are its
  FileFacts Facts;
  RunOutcome End;                // of the last run
  int Runs = 0;              // runs ended

  void RunStarted(const std::string& name) override {
    Name = name;
    Opened = false;
  }
  void FileOpened(const FileFacts& facts) override {
    Facts = facts;
    Opened = true;
  }
  tChunk& NewRecord(int number) override;
  void RowWalked(const tChunk& record, const std::string& contents) override;
  void RunEnded(const RunOutcome& end) override {
    End = end;
    ++Runs;
  }
  void DisposeRecords() override;
  void Cleared() override { SetRowCount(2); }
  Streaming RowStreaming() const override { return mode_; }
  void RowFinal(tChunk& record, bool linked) override;
  void RecordRetired(tChunk& record) override;

  // Rows including the header row 0, as the grid has them.
  std::size_t RowCount() const { return static_cast<std::size_t>(rowCount_); }
  // Row n's record (rows from 1), or null (none, or handed out by a streaming sink).
  const tChunk* Record(std::size_t row) const;
  tChunk* Record(std::size_t row);
  // Row n's contents text (empty without a record).
  const std::string& Contents(std::size_t row) const;
  // Chunk rows with a record, those handed out included.
  std::size_t RecordCount() const;

 private:
  // A row in 8 bytes: a million of them wait for their IDAT run's analysis at once.
  struct Row {
    uint32_t Record = kNoRecord;  // slot in the blocks
    uint32_t Contents = 0;        // index in contents_
  };
  // kHandedOut: a row handed out ahead of rows before it, kept until they have gone. kRetired: a
  // row whose record the check has taken over until it hands the row out.
  static constexpr uint32_t kNoRecord = 0xFFFFFFFF, kHandedOut = 0xFFFFFFFE, kRetired = 0xFFFFFFFD;
  static bool HoldsRecord(uint32_t slot) { return slot < kRetired; }
  static constexpr std::size_t kBlockRecords = 1024;
  Row* At(std::size_t row);
  const Row* At(std::size_t row) const;
  tChunk* Resolve(uint32_t slot) const {
    if (!HoldsRecord(slot)) return nullptr;
    return reinterpret_cast<tChunk*>(blocks_[slot / kBlockRecords].get()) + slot % kBlockRecords;
  }
  uint32_t Allocate();
  uint32_t ContentsIndex(const std::string& text);
  void Free(uint32_t slot);
  void DestroyRecords();  // the records alone; the rows stay as they are
  void SetRowCount(int rows);

  RowSink sink_;
  Streaming mode_ = Streaming::Keep;
  int rowCount_ = 0;
  std::size_t firstRow_ = 1;     // rows_[0] is this row: a streaming sink has handed out those before it
  std::size_t handedOut_ = 0;    // rows handed out in this run
  std::deque<Row> rows_;
  // Contents texts are few (the table's descriptions and two more), each kept once.
  std::vector<std::string> contents_{std::string()};
  std::unordered_map<std::string, uint32_t> contentsIndex_;
  uint32_t lastContents_ = 0;  // rows in a row mostly have the same
  // Records live in blocks of kBlockRecords; freed slots are used again.
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  uint32_t slots_ = 0;  // slots handed out from the blocks so far
  std::vector<uint32_t> free_;
};

}  // namespace quillet
