#include "cli/CheckOneFile.h"

#include "check/CheckRun.h"
#include "cli/Regional.h"
#include "report/Labels.h"
#include "shortcut/Shortcut.h"

namespace quillet::cli {

namespace {

// The check of whatever ctx.CheckedFile has open (or of `shown` opened by name when nothing is).
std::unique_ptr<FileRun> CheckPrepared(const std::string& shown, const Prompter& prompter,
                                       const RegionalSettings& regional, CheckContext& ctx, const RunSetUp& setUp) {
  auto run = std::make_unique<FileRun>();
  ctx.Regional = regional;
  run->Png3 = ctx.Png3;  // known before the check, for output that streams while it runs
  FileRun* r = run.get();
  ctx.ContinuePrompt = [r, &prompter, &shown](const std::string& text) {
    const bool answer = prompter ? prompter(shown, text) : true;
    r->Prompts.Add(text, answer);
    return answer;
  };
  GridReset(ctx, run->View);
  if (setUp) setUp(*run);
  run->Result = CheckOpenFile(ctx, run->View, shown);
  ctx.ContinuePrompt = nullptr;  // it refers to this run and this name
  run->ErrorCount = ctx.State.ErrorCount;
  run->WarningCount = ctx.State.WarningCount;
  run->FileSize = ctx.FileSize;
  for (const auto& type : ctx.State.Png3OnlyTypes)
    run->Png3OnlyTypes += (run->Png3OnlyTypes.empty() ? "" : ", ") + std::string(type.begin(), type.end());
  const ImageHeaderFields& header = ctx.State.ImageHeader;
  run->OneLine.Width = static_cast<uint32_t>(header.Width);
  run->OneLine.Height = static_cast<uint32_t>(header.Height);
  run->OneLine.BitDepth = header.BitDepth;
  run->OneLine.ColorType = header.ColorType;
  run->OneLine.Interlace = header.InterlaceType;
  run->OneLine.DecimalSeparator = regional.DecimalSeparator;
  if (run->View.Opened) run->DateText = DateLabelText(run->View.Facts, regional);
  return run;
}

}  // namespace

void PromptLog::Add(const std::string& text, bool answer) {
  // The few texts of a check are looked for from the newest, which is the one asked again.
  std::size_t index = texts_.size();
  for (std::size_t i = texts_.size(); i-- > 0;)
    if (texts_[i] == text) {
      index = i;
      break;
    }
  if (index == texts_.size()) texts_.push_back(text);
  entries_.push_back(static_cast<uint32_t>(index << 1) | (answer ? 1u : 0u));
}

std::unique_ptr<FileRun> CheckOneFile(const std::string& name, const Prompter& prompter,
                                      const RegionalSettings& regional, CheckContext* reuse, const RunSetUp& setUp) {
  std::unique_ptr<CheckContext> own;
  if (reuse == nullptr) own = std::make_unique<CheckContext>();
  CheckContext& ctx = reuse != nullptr ? *reuse : *own;
  ctx.CheckedFile.Close();
  // The resolution leaves a file that is no shortcut open for the check.
  const std::string resolved = ResolveShortcutOpened(name, ctx.CheckedFile, ctx.ReadBuffer.data());
  return CheckPrepared(resolved, prompter, regional, ctx, setUp);
}

std::unique_ptr<FileRun> CheckOneBuffer(const std::string& name, const uint8_t* data, std::size_t size,
                                        const Prompter& prompter, const RegionalSettings& regional,
                                        CheckContext* reuse, const RunSetUp& setUp) {
  std::unique_ptr<CheckContext> own;
  if (reuse == nullptr) own = std::make_unique<CheckContext>();
  CheckContext& ctx = reuse != nullptr ? *reuse : *own;
  ctx.CheckedFile.OpenMemory(data, size);
  auto run = CheckPrepared(name, prompter, regional, ctx, setUp);
  ctx.CheckedFile.Close();  // the bytes belong to the caller
  return run;
}

ExitStatus RunStatus(const FileRun& run) {
  if (!run.Result.Completed) return ExitStatus::EndedEarly;
  return run.ErrorCount > 0 ? ExitStatus::ErrorMessages : ExitStatus::Clean;
}

}  // namespace quillet::cli
