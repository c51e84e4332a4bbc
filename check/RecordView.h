// A view for batch use: it keeps the records the grid would own (the chunk list points into
// them) and discards every text, icon and message box.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "check/CheckRun.h"

namespace quillet {

class RecordView : public CheckView {
 public:
  void SetFileLabel(const std::string&) override {}
  void SetSizeLabel(const std::string&) override {}
  void SetDateLabel(const std::string&) override {}
  void SetErrorsLabel(const std::string&) override {}
  void SetWarningsLabel(const std::string&) override {}
  void SetErrorsImage(Icon) override {}
  void SetWarningsImage(Icon) override {}
  void SetRowCount(int rows) override { records_.resize(static_cast<std::size_t>(rows)); }
  void SetCell(int, int, const std::string&) override {}
  void AttachRecord(int row, std::unique_ptr<tChunk> record) override {
    records_.at(static_cast<std::size_t>(row)) = std::move(record);
  }
  void DisposeRecords() override {
    for (auto& r : records_) r.reset();
  }
  void ApplyResizeRule() override {}
  void ShowFatalMessage(const std::string&, const std::string&) override {}

  // Row r's record (rows from 1), or null.
  const tChunk* Record(int row) const {
    auto r = static_cast<std::size_t>(row);
    return r < records_.size() ? records_[r].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<tChunk>> records_;
};

}  // namespace quillet
