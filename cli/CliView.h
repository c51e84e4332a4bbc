// The check run's view for the command line: it keeps what the main window would show (labels,
// grid cells, the records of the rows, the fatal text) so the output can be written afterwards.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "check/CheckRun.h"

namespace quillet::cli {

class CliView : public CheckView {
 public:
  struct Row {
    std::array<std::string, GridColumns> Cells;
    std::unique_ptr<tChunk> Record;
  };

  std::string FileLabel, SizeLabel, DateLabel, ErrorsLabel, WarningsLabel;
  bool SizeShown = false;  // the run got past opening the file
  std::vector<Row> Rows;   // Rows[0] is the header
  std::string FatalText;   // the text of the run's message box, if any

  void SetFileLabel(const std::string& text) override { FileLabel = text; }
  void SetSizeLabel(const std::string& text) override;
  void SetDateLabel(const std::string& text) override { DateLabel = text; }
  void SetErrorsLabel(const std::string& text) override { ErrorsLabel = text; }
  void SetWarningsLabel(const std::string& text) override { WarningsLabel = text; }
  void SetErrorsImage(Icon) override {}
  void SetWarningsImage(Icon) override {}
  void SetRowCount(int rows) override;
  void SetCell(int column, int row, const std::string& text) override;
  void AttachRecord(int row, std::unique_ptr<tChunk> record) override;
  void DisposeRecords() override;
  void ApplyResizeRule() override {}
  void ShowFatalMessage(const std::string& text, const std::string& caption) override;

  // Records of rows 1 on, in row order (the rows of a run always hold a record).
  std::vector<const tChunk*> Records() const;
  std::size_t RecordCount() const;
  // The record of row n, or null.
  const tChunk* Record(int n) const;
};

}  // namespace quillet::cli
