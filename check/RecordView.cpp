/*
 * Keeps each row as a slot number and a text index in a deque whose front is row firstRow_, with
 * the records themselves built in place in raw blocks. NewRecord gives a row its record, RowWalked
 * its text, and RowFinal passes the row to the sink and drops it from the front. Slot values from
 * kRetired up are marks, which Resolve turns into null and Free ignores. DisposeRecords empties
 * everything for the next run but keeps the blocks and the texts.
 */
#include "check/RecordView.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/Format.h"

namespace quillet {

RecordView::RecordView() = default;
RecordView::RecordView(RowSink sink, Streaming mode) { SetRowSink(std::move(sink), mode); }
RecordView::~RecordView() { DestroyRecords(); }

RecordView::Row* RecordView::At(std::size_t row) {
  if (row < firstRow_ || row >= firstRow_ + rows_.size()) return nullptr;
  return &rows_[row - firstRow_];
}
const RecordView::Row* RecordView::At(std::size_t row) const { return const_cast<RecordView*>(this)->At(row); }

uint32_t RecordView::Allocate() {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    // A block is added only when the blocks at hand are used up: slot 1024 with one block needs a
    // second, but after DestroyRecords has set slots_ back to 0 the old blocks serve again.
    if (slots_ % kBlockRecords == 0 && slots_ / kBlockRecords == blocks_.size())
      blocks_.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[kBlockRecords * sizeof(tChunk)]));
    slot = slots_++;
  }
  new (Resolve(slot)) tChunk();
  return slot;
}

void RecordView::Free(uint32_t slot) {
  if (!HoldsRecord(slot)) return;
  Resolve(slot)->~tChunk();
  free_.push_back(slot);
}

void RecordView::SetRowCount(int rows) {
  rowCount_ = rows < 0 ? 0 : rows;
  const std::size_t total = static_cast<std::size_t>(rowCount_);
  // Row 0 has no entry and rows before firstRow_ are gone, so a count of 2 with firstRow_ 1 keeps
  // one entry.
  const std::size_t kept = total > firstRow_ ? total - firstRow_ : 0;
  while (rows_.size() > kept) {
    Free(rows_.back().Record);
    rows_.pop_back();
  }
  rows_.resize(kept);
}

uint32_t RecordView::ContentsIndex(const std::string& text) {
  if (text.empty()) return 0;
  // Spares the hash lookup for a run of rows with the same text.
  if (contents_[lastContents_] == text) return lastContents_;
  auto [it, added] = contentsIndex_.try_emplace(text, static_cast<uint32_t>(contents_.size()));
  if (added) contents_.push_back(text);
  lastContents_ = it->second;
  return lastContents_;
}

void RecordView::RowWalked(const tChunk& record, const std::string& contents) {
  if (!sink_ && mode_ != Streaming::Keep) return;
  // The row walked is the newest nearly always.
  const auto row = static_cast<std::size_t>(record.Number);
  Row* r = !rows_.empty() && row == firstRow_ + rows_.size() - 1 ? &rows_.back() : At(row);
  if (r != nullptr) r->Contents = ContentsIndex(contents);
}

tChunk& RecordView::NewRecord(int row) {
  if (row < 1) throw std::out_of_range("RecordView: no such row");
  Row* r;
  if (static_cast<std::size_t>(row) == RowCount() && RowCount() == firstRow_ + rows_.size()) {
    // The next row of a check: one more at the end (SetRowCount's result, without its loop).
    rows_.emplace_back();
    ++rowCount_;
    r = &rows_.back();
  } else {
    if (static_cast<std::size_t>(row) + 1 > RowCount()) SetRowCount(row + 1);
    r = At(static_cast<std::size_t>(row));
  }
  // Null here means a row before firstRow_, already handed out.
  if (r == nullptr) throw std::out_of_range("RecordView: no such row");
  Free(r->Record);
  // Should Allocate throw, the row must not still name the freed slot, or it would be freed twice.
  r->Record = kNoRecord;
  r->Record = Allocate();
  return *Resolve(r->Record);
}

void RecordView::DestroyRecords() {
  // Every slot handed out and not freed holds a record: the rows' and those a streaming view
  // handed out but kept for the chunk list.
  std::vector<bool> freed(slots_, false);
  for (uint32_t slot : free_) freed[slot] = true;
  for (uint32_t slot = 0; slot < slots_; ++slot)
    if (!freed[slot]) Resolve(slot)->~tChunk();
  free_.clear();
  slots_ = 0;
}

void RecordView::DisposeRecords() {
  DestroyRecords();
  lastContents_ = 0;
  // The rows still name slots whose records are destroyed; left in place, a later Free would
  // destroy them again.
  rows_.clear();
  firstRow_ = 1;
  handedOut_ = 0;
  SetRowCount(rowCount_);
}

// With rows 5 to 7 waiting and 7 final first, 7 is only marked; once 5 and then 6 have gone, the
// loop at the end drops 7 too and firstRow_ becomes 8. A second call for the same row does
// nothing.
void RecordView::RowFinal(tChunk& record, bool linked) {
  const int row = record.Number;
  Row* r = row < 0 ? nullptr : static_cast<std::size_t>(row) == firstRow_ && !rows_.empty() ? &rows_.front() : At(static_cast<std::size_t>(row));
  if (r == nullptr || r->Record == kHandedOut) return;
  if (sink_) sink_(row, record, contents_[r->Contents]);
  ++handedOut_;
  if (static_cast<std::size_t>(row) != firstRow_) {
    // Ahead of rows still waiting: the row stays, without its record, until they have gone.
    Free(r->Record);
    r->Record = kHandedOut;
    return;
  }
  // A linked record's slot is now in no row and not in free_, so DestroyRecords is what ends it.
  if (linked)
    record.Messages.Clear();
  else
    Free(r->Record);
  rows_.pop_front();
  ++firstRow_;
  while (!rows_.empty() && rows_.front().Record == kHandedOut) {
    rows_.pop_front();
    ++firstRow_;
  }
}

void RecordView::RecordRetired(tChunk& record) {
  Row* r = record.Number < 0 ? nullptr : At(static_cast<std::size_t>(record.Number));
  // Leaves the row alone unless it still holds this very record. Its contents index stays, for
  // RowFinal to use.
  if (r == nullptr || Resolve(r->Record) != &record) return;
  Free(r->Record);
  r->Record = kRetired;
}

const tChunk* RecordView::Record(std::size_t row) const {
  const Row* r = At(row);
  return r != nullptr ? Resolve(r->Record) : nullptr;
}
tChunk* RecordView::Record(std::size_t row) {
  Row* r = At(row);
  return r != nullptr ? Resolve(r->Record) : nullptr;
}

// The reference points into a vector, so it may dangle once a new text is added.
const std::string& RecordView::Contents(std::size_t row) const {
  const Row* r = At(row);
  return contents_[r != nullptr && Resolve(r->Record) != nullptr ? r->Contents : 0];
}

std::size_t RecordView::RecordCount() const {
  std::size_t n = handedOut_;
  // Rows marked kHandedOut are already in handedOut_; retired ones are not, so they count here.
  for (const Row& r : rows_) n += r.Record != kNoRecord && r.Record != kHandedOut ? 1 : 0;
  return n;
}

}  // namespace quillet
