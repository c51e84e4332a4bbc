/*
 * Stores what the check run reports, so that it can be read back once the run is over. Calls
 * naming a row or column outside the grid are ignored, so SetRowCount has to make a row before its
 * cells and record can be set.
 */
#include "cli/CliView.h"

namespace quillet::cli {

void CliView::SetSizeLabel(const std::string& text) {
  SizeLabel = text;
  SizeShown = true;
}

void CliView::SetRowCount(int rows) {
  const std::size_t n = rows < 0 ? 0 : static_cast<std::size_t>(rows);
  // The run adds the rows one at a time, and most files have a few chunks.
  if (Rows.capacity() < 8) Rows.reserve(8);
  // Shrinking destroys the dropped rows with their records; a negative count empties the grid.
  Rows.resize(n);
}

void CliView::SetCell(int column, int row, const std::string& text) {
  if (row < 0 || static_cast<std::size_t>(row) >= Rows.size() || column < 0 || column >= GridColumns) return;
  Rows[static_cast<std::size_t>(row)].Cells[static_cast<std::size_t>(column)] = text;
}

void CliView::AttachRecord(int row, std::unique_ptr<tChunk> record) {
  if (row < 0 || static_cast<std::size_t>(row) >= Rows.size()) return;
  Rows[static_cast<std::size_t>(row)].Record = std::move(record);
}

void CliView::DisposeRecords() {
  for (Row& r : Rows) r.Record.reset();
}

void CliView::ShowFatalMessage(const std::string& text, const std::string&) { FatalText = text; }

// The pointers stay owned by Rows and dangle once DisposeRecords runs or their row is dropped.
std::vector<const tChunk*> CliView::Records() const {
  std::vector<const tChunk*> out;
  for (std::size_t i = 1; i < Rows.size(); ++i)
    if (Rows[i].Record) out.push_back(Rows[i].Record.get());
  return out;
}

std::size_t CliView::RecordCount() const {
  std::size_t n = 0;
  for (std::size_t i = 1; i < Rows.size(); ++i) n += Rows[i].Record ? 1 : 0;
  return n;
}

const tChunk* CliView::Record(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) >= Rows.size()) return nullptr;
  return Rows[static_cast<std::size_t>(n)].Record.get();
}

}  // namespace quillet::cli
