// The report API on the command line's own check and output, until report/ is in the tree.
#include "cli/CheckOneFile.h"
#include "cli/Output.h"
#include "cli/Regional.h"
#include "engine/LogView.h"
#include "report/Report.h"

namespace quillet {

namespace {

// The kind is told by how the text begins, since rfind at position 0 tests only the prefix:
// "Premature EOF, or read error!" gives PrematureEnd. Text that fits no prefix counts as Internal,
// so these prefixes must follow the check's wording.
StopKind KindOf(const std::string& fatal) {
  if (fatal.empty()) return StopKind::None;
  if (fatal.rfind("Can't access", 0) == 0) return StopKind::CannotAccess;
  if (fatal.rfind("Premature EOF", 0) == 0) return StopKind::PrematureEnd;
  if (fatal.rfind("Not a PNG", 0) == 0) return StopKind::NotPng;
  return StopKind::Internal;
}

Report FromRun(std::unique_ptr<cli::FileRun> run) {
  Report r;
  const RecordView& v = run->View;
  r.File = v.FileLabel;
  r.Size = v.SizeShown ? run->FileSize : -1;
  r.Date = v.SizeShown ? run->IsoDate : std::string();
  r.Png3 = run->Png3;
  // Row 0 is left out and a row without a record adds no chunk, so a chunk's place in the list
  // need not match its Number.
  for (std::size_t i = 1; i < v.RowCount(); ++i) {
    const tChunk* c = v.Record(i);
    if (c == nullptr) continue;
    ReportChunk k;
    k.Number = c->Number;
    k.Type.assign(reinterpret_cast<const char*>(c->ChunkType.data()), 4);
    k.Length = c->Length;
    // Steps back over the 4 length and 4 type bytes: data at 41 means the chunk starts at 33.
    k.Offset = c->DataPos - 8;
    k.CrcOk = c->CrcMatched();
    k.Worst = static_cast<Severity>(c->WorstSeverity());
    k.Contents = v.Cell(5, i);
    k.Ok = k.CrcOk;
    for (const Message& m : c->Messages) {
      k.Messages.push_back({static_cast<Severity>(m.Severity), std::string(), std::string(m.Text)});
      // Ok starts as the CRC result and one error clears it; warnings leave it alone.
      if (m.Severity == SevError) k.Ok = false;
    }
    r.Chunks.push_back(std::move(k));
  }
  r.ErrorCount = run->ErrorCount;
  r.WarningCount = run->WarningCount;
  r.StopText = run->Result.Completed ? std::string() : run->Result.FatalText;
  r.Stop = run->Result.Completed ? StopKind::None : KindOf(r.StopText);
  for (std::size_t i = 0; i < run->Prompts.size(); ++i) r.Prompts.push_back({run->Prompts.Text(i), run->Prompts.Answer(i)});
  // Ownership moves last, because v and the reads above go through run. The typed shared_ptr is
  // built first so that the const void one still deletes a FileRun.
  r.Run = std::shared_ptr<const void>(std::shared_ptr<cli::FileRun>(std::move(run)));
  return r;
}

// The run, with the report's name (which its owner may have changed) as the file label.
const cli::FileRun& RunOf(const Report& report) {
  // Needs a report whose Run is set. Copies of a report share one run, so the label is written
  // again before each rendering.
  auto* run = const_cast<cli::FileRun*>(static_cast<const cli::FileRun*>(report.Run.get()));
  run->View.FileLabel = report.File;
  return *run;
}

}  // namespace

Report CheckPathToReport(const std::string& path, const CheckOptions& options) {
  CheckContext ctx;
  ctx.Png3 = options.Png3;
  const bool answer = options.ContinueAnswer;
  return FromRun(cli::CheckOneFile(path, [answer](const std::string&, const std::string&) { return answer; },
                                   cli::LocaleRegional(), &ctx));
}

Report CheckBytesToReport(const std::string& name, const uint8_t* data, std::size_t size, const CheckOptions& options) {
  CheckContext ctx;
  ctx.Png3 = options.Png3;
  const bool answer = options.ContinueAnswer;
  return FromRun(cli::CheckOneBuffer(name, data, size, [answer](const std::string&, const std::string&) { return answer; },
                                     cli::LocaleRegional(), &ctx));
}

std::string ReportJson(const Report& report) {
  std::string json = cli::RenderJson(RunOf(report));
  // Takes off one newline at most; empty output stays empty.
  if (!json.empty() && json.back() == '\n') json.pop_back();
  return json;
}

std::string ReportText(const Report& report, const std::string& log) {
  cli::OutputOptions options;
  options.ShowLog = log != "none";
  // A name not listed here falls through to the complete log; for "none" the mask has no say, as
  // ShowLog is already false.
  options.LogMask = log == "errors" ? MaskErrorsOnly
                    : log == "warnings" ? MaskWarningsOnly
                    : log == "errors-warnings" ? MaskErrorsWarnings
                                               : MaskCompleteLog;
  return cli::RenderText(RunOf(report), options);
}

}  // namespace quillet
