// The whole check of arbitrary bytes, shared by the whole-check targets and the test that replays
// their kept inputs: signature, walker, every validator and the image data analysis, on the
// input read from memory with a fresh check context. Every prompt is answered "go on" so the
// walk gets as far as it can.
#pragma once
#include <cstddef>
#include <cstdint>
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

}  // namespace quillet::fuzz
