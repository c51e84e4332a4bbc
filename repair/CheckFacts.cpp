#include "repair/CheckFacts.h"

#include "check/CheckRun.h"
#include "check/RecordView.h"
#include "engine/CheckContext.h"

namespace quillet::repair {

CheckFacts CheckBytes(const uint8_t* data, std::size_t size, bool png3) {
  CheckFacts facts;
  CheckContext ctx;
  ctx.Png3 = png3;
  ctx.ContinuePrompt = [](const std::string&) { return true; };
  RecordView view;
  GridReset(ctx, view);
  ctx.CheckedFile.OpenMemory(data, size);
  const CheckResult result = CheckOpenFile(ctx, view, "input.png");
  facts.Stopped = !result.Completed;
  facts.StopText = result.FatalText;
  for (std::size_t row = 1; row < view.RowCount(); ++row) {
    const tChunk* record = view.Record(row);
    if (record == nullptr) continue;
    FactChunk chunk;
    chunk.Number = record->Number;
    chunk.Type = TypeText(*record);
    chunk.Length = record->Length;
    chunk.Offset = record->DataPos - 8;
    chunk.CrcOk = record->CrcMatched();
    for (Message m : record->Messages) {
      if (m.Severity == SevError) ++facts.ErrorCount;
      if (m.Severity == SevWarning) ++facts.WarningCount;
      chunk.Messages.push_back({m.Severity, std::string(), std::string(m.Text)});
    }
    facts.Chunks.push_back(std::move(chunk));
  }
  view.DisposeRecords();
  return facts;
}

}  // namespace quillet::repair
