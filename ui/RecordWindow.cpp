/*
 * Builds cell texts on demand from the recorded rows, in the same formats as the default cell
 * methods of WindowSlots.
 */
#include "ui/RecordWindow.h"

#include "engine/Format.h"

namespace quillet {

std::string RecordWindow::Cell(int column, std::size_t row) const {
  const tChunk* record = Rows.Record(row);
  if (record == nullptr) return std::string();
  switch (column) {
    case 0: return Join(' ', record->Number).String();
    case 1: return " " + TypeText(*record);
    // A negative length shows as a question mark.
    case 2: return record->Length >= 0 ? Join(' ', record->Length).String() : std::string(" ?");
    case 5: return Rows.Contents(row);
    default: return std::string();
  }
}

}  // namespace quillet
