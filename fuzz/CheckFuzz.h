// The whole check of arbitrary bytes, shared by the whole-check targets and the test that replays
// their kept inputs: signature, walker, every validator and the image data analysis, on the
// input read from memory with a fresh check context. Every prompt is answered "go on" so the
// walk gets as far as it can.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/CheckContext.h"
#include "check/CheckRun.h"
#include "check/RecordView.h"

namespace quillet::fuzz {

inline CheckResult CheckInput(const uint8_t* data, std::size_t size, bool png3) {
  CheckContext ctx;
  ctx.Png3 = png3;
  ctx.ContinuePrompt = [](const std::string&) { return true; };
  // A small limit reaches the cut-off path of a chunk's output with small inputs, and keeps a
  // chunk that expands to millions of lines from making one execution take seconds.
  ctx.MessageMemoryLimit = std::size_t{16} << 10;
  RecordView view;
  GridReset(ctx, view);
  ctx.CheckedFile.OpenMemory(data, size);
  CheckResult result = CheckOpenFile(ctx, view, "input.png");
  view.DisposeRecords();
  return result;
}

// A row as its fields and messages, for comparing the rows of two checks.
inline std::string RowDigest(const tChunk& record, std::string_view contents) {
  std::string digest = std::to_string(record.Number) + ' ' + TypeText(record) + ' ' + std::to_string(record.Length) + ' ' +
                       std::to_string(record.DataPos) + ' ' + std::to_string(record.Crc) + ' ' +
                       std::to_string(record.Status) + ' ' + std::string(contents) + '\n';
  for (const Message m : record.Messages) {
    digest += static_cast<char>('0' + m.Severity);
    digest.append(m.Text);
    digest += '\n';
  }
  return digest;
}

// The check of the input by a view that streams its rows gives what one that keeps them gives:
// a view that writes the rows gets each row whole, one that wants the totals the same totals.
// (The first IDAT run's records leave the chunk list as the walk goes on in both.)
inline bool StreamedRowsAgree(const uint8_t* data, std::size_t size, bool png3) {
  auto check = [&](RecordView& view, CheckContext& ctx) {
    ctx.Png3 = png3;
    ctx.ContinuePrompt = [](const std::string&) { return true; };
    ctx.MessageMemoryLimit = std::size_t{16} << 10;
    GridReset(ctx, view);
    ctx.CheckedFile.OpenMemory(data, size);
    return CheckOpenFile(ctx, view, "input.png");
  };
  CheckContext keptCtx;
  RecordView kept;
  const CheckResult keptResult = check(kept, keptCtx);
  std::map<int, std::string> keptRows;
  for (std::size_t row = 1; row < kept.RowCount(); ++row)
    if (const tChunk* record = kept.Record(row)) keptRows[static_cast<int>(row)] = RowDigest(*record, kept.Contents(row));

  for (const CheckSink::Streaming mode : {CheckSink::Streaming::WhenFinal, CheckSink::Streaming::AtOnce}) {
    std::map<int, std::string> rows;
    RecordView view([&rows, mode](int row, const tChunk& record, std::string_view contents) {
      rows[row] = mode == CheckSink::Streaming::WhenFinal ? RowDigest(record, contents) : std::string();
    }, mode);
    CheckContext ctx;
    const CheckResult result = check(view, ctx);
    if (result.FatalText != keptResult.FatalText || ctx.State.ErrorCount != keptCtx.State.ErrorCount ||
        ctx.State.WarningCount != keptCtx.State.WarningCount || rows.size() != keptRows.size())
      return false;
    if (mode == CheckSink::Streaming::WhenFinal && rows != keptRows) return false;
  }
  return true;
}

}  // namespace quillet::fuzz
