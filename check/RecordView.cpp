/*
 * Stores a check run's grid rows compactly and either keeps them for later queries or passes them
 * to a sink and frees their records. Rows refer to records by slot number; Resolve turns a slot
 * into a pointer, and Allocate and Free manage the storage behind it. rows_ holds only the rows
 * from firstRow_ on, so row numbers go through At. The run sets the row count before it asks for a
 * row's record, and DisposeRecords brings rows, slots and counters back to their start for the
 * next run.
 */
#include "check/RecordView.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/Format.h"

namespace quillet {

RecordView::RecordView() = default;
RecordView::RecordView(RowSink sink, Streaming mode) { SetRowSink(std::move(sink), mode); }
// The blocks are raw bytes, so releasing them runs no tChunk destructor; DisposeRecords has to do
// that first.
RecordView::~RecordView() { DisposeRecords(); }

void RecordView::SetSizeLabel(const std::string& t) {
  SizeLabel = t;
  SizeShown = true;
}

// Null for the header row 0 as well, because firstRow_ starts at 1, and for rows already handed
// out and dropped.
RecordView::Row* RecordView::At(std::size_t row) {
  if (row < firstRow_ || row >= firstRow_ + rows_.size()) return nullptr;
  return &rows_[row - firstRow_];
}
const RecordView::Row* RecordView::At(std::size_t row) const { return const_cast<RecordView*>(this)->At(row); }

tChunk* RecordView::Resolve(uint32_t slot) const {
  // Both markers have the kAttached bit set too, so they must be ruled out before that bit is
  // tested.
  if (slot == kNoRecord || slot == kHandedOut) return nullptr;
  if ((slot & kAttached) != 0) return attached_[slot & ~kAttached].get();
  // Slot 1029 is record 5 of block 1.
  return reinterpret_cast<tChunk*>(blocks_[slot / kBlockRecords].get()) + slot % kBlockRecords;
}

uint32_t RecordView::Allocate() {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    // Blocks outlive DisposeRecords, which puts slots_ back to 0; the second condition makes a
    // later run fill the existing blocks before adding one.
    if (slots_ % kBlockRecords == 0 && slots_ / kBlockRecords == blocks_.size())
      blocks_.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[kBlockRecords * sizeof(tChunk)]));
    slot = slots_++;
  }
  new (Resolve(slot)) tChunk();
  return slot;
}

void RecordView::Free(uint32_t slot) {
  if (slot == kNoRecord || slot == kHandedOut) return;
  if ((slot & kAttached) != 0) {
    // The emptied entry stays in attached_, since erasing it would shift the indexes other rows
    // hold.
    attached_[slot & ~kAttached].reset();
    return;
  }
  Resolve(slot)->~tChunk();
  free_.push_back(slot);
}

void RecordView::SetRowCount(int rows) {
  rowCount_ = rows < 0 ? 0 : rows;
  const std::size_t total = static_cast<std::size_t>(rowCount_);
  // With rows 1 to 3 handed out, firstRow_ is 4, and a count of 6 keeps two entries, rows 4 and 5.
  const std::size_t kept = total > firstRow_ ? total - firstRow_ : 0;
  while (rows_.size() > kept) {
    Free(rows_.back().Record);
    rows_.pop_back();
  }
  rows_.resize(kept);
}

void RecordView::SetCell(int column, int row, const std::string& text) {
  Row* r = row < 0 ? nullptr : At(static_cast<std::size_t>(row));
  if (r == nullptr || column < 0 || column >= GridColumns) return;
  const auto bit = static_cast<uint32_t>(1u << column);
  // Only the fact that the cell was written is kept; Cell rebuilds the text of columns 0 to 2 from
  // the record.
  r->Cells = (text.empty() ? (r->Cells & ~bit) : (r->Cells | bit)) & 0xFFu;
  if (column != 5) return;
  r->Contents = ContentsIndex(text) & 0xFFFFFFu;
}

uint32_t RecordView::ContentsIndex(const std::string& text) {
  if (text.empty()) return 0;
  if (contents_[lastContents_] == text) return lastContents_;
  // Index 0 is the empty text, so the first new text gets index 1.
  auto [it, added] = contentsIndex_.try_emplace(text, static_cast<uint32_t>(contents_.size()));
  if (added) contents_.push_back(text);
  lastContents_ = it->second & 0xFFFFFFu;  // the few texts there are never reach 2^24
  return lastContents_;
}

void RecordView::SetNumberCell(int row, const tChunk&) {
  if (Row* r = row < 0 ? nullptr : At(static_cast<std::size_t>(row))) r->Cells |= 1u;
}

void RecordView::SetChunkCells(int row, const tChunk&, const std::string& contents) {
  Row* r = row < 0 ? nullptr : At(static_cast<std::size_t>(row));
  if (r == nullptr) return;
  r->Cells = (r->Cells | 0x06u | (contents.empty() ? 0u : 0x20u)) & 0xFFu;
  r->Contents = ContentsIndex(contents) & 0xFFFFFFu;
}

tChunk& RecordView::NewRecord(int row) {
  Row* r = row < 0 ? nullptr : At(static_cast<std::size_t>(row));
  if (r == nullptr) throw std::out_of_range("RecordView: no such row");
  Free(r->Record);
  // Allocate may throw; the row must not still name the slot just freed, or it would be freed
  // twice.
  r->Record = kNoRecord;
  r->Record = Allocate();
  return *Resolve(r->Record);
}

void RecordView::AttachRecord(int row, std::unique_ptr<tChunk> record) {
  Row* r = row < 0 ? nullptr : At(static_cast<std::size_t>(row));
  if (r == nullptr) return;
  Free(r->Record);
  attached_.push_back(std::move(record));
  r->Record = kAttached | static_cast<uint32_t>(attached_.size() - 1);
}

void RecordView::DisposeRecords() {
  // Every slot handed out and not freed holds a record: the rows' and those a streaming view
  // handed out but kept for the chunk list.
  std::vector<bool> freed(slots_, false);
  for (uint32_t slot : free_) freed[slot] = true;
  for (uint32_t slot = 0; slot < slots_; ++slot)
    if (!freed[slot]) Resolve(slot)->~tChunk();
  free_.clear();
  slots_ = 0;
  lastContents_ = 0;
  attached_.clear();
  rows_.clear();
  // Must come before SetRowCount, which works out the number of entries from firstRow_.
  firstRow_ = 1;
  handedOut_ = 0;
  SetRowCount(rowCount_);
}

void RecordView::RowFinal(int row, tChunk& record, bool linked) {
  Row* r = row < 0 ? nullptr : At(static_cast<std::size_t>(row));
  if (r == nullptr || r->Record == kHandedOut) return;
  const uint32_t contents = r->Cells & (1u << 5) ? r->Contents : 0;
  // The sink runs before anything is freed or cleared, so it sees the whole record, but must not
  // keep a reference to it.
  sink_(row, record, contents_[contents]);
  ++handedOut_;
  if (static_cast<std::size_t>(row) != firstRow_) {
    // Ahead of rows still waiting: the row stays, without its record, until they have gone.
    Free(r->Record);
    r->Record = kHandedOut;
    return;
  }
  if (linked)
    record.Messages.Clear();
  else
    Free(r->Record);
  rows_.pop_front();
  ++firstRow_;
  // If row 7 went ahead while rows 3 to 6 waited, handing out row 6 makes firstRow_ 7, and this
  // loop then drops row 7 and moves on to 8.
  while (!rows_.empty() && rows_.front().Record == kHandedOut) {
    rows_.pop_front();
    ++firstRow_;
  }
}

const tChunk* RecordView::Record(std::size_t row) const {
  const Row* r = At(row);
  return r != nullptr ? Resolve(r->Record) : nullptr;
}
tChunk* RecordView::Record(std::size_t row) {
  Row* r = At(row);
  return r != nullptr ? Resolve(r->Record) : nullptr;
}

std::string RecordView::Cell(int column, std::size_t row) const {
  const Row* r = At(row);
  if (r == nullptr || column < 0 || column >= GridColumns || (r->Cells & (1u << column)) == 0) return std::string();
  const tChunk* record = Resolve(r->Record);
  switch (column) {
    case 0: return record != nullptr ? Join(' ', record->Number).String() : std::string();
    case 1: return record != nullptr ? " " + TypeText(*record) : std::string();
    case 2:
      if (record == nullptr) return std::string();
      return record->Length >= 0 ? Join(' ', record->Length).String() : std::string(" ?");
    case 5: return contents_[r->Contents];
    default: return std::string();
  }
}

std::size_t RecordView::RecordCount() const {
  std::size_t n = handedOut_;
  // Rows marked kHandedOut are already counted in handedOut_.
  for (const Row& r : rows_) n += r.Record != kNoRecord && r.Record != kHandedOut ? 1 : 0;
  return n;
}

}  // namespace quillet
