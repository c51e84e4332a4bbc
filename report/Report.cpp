/*
 * Builds a Report from one check run and renders it as JSON or plain text. The entry points
 * prepare the context's file and state; CheckPrepared then runs the check, collecting chunks
 * through one callback and prompts through another, and copies the totals at the end. A chunk's
 * message texts are views into a single block the chunk owns, so whatever copies or grows that
 * block has to point them at the new one. The renderers work from the finished Report alone.
 */
#include "report/Report.h"

#include <cstring>
#include <ctime>
#include <functional>

#include "check/RecordView.h"
#include "engine/Format.h"
#include "engine/LogView.h"
#include "engine/MessageCatalogue.h"
#include "report/IsoDate.h"
#include "report/Json.h"
#include "report/Labels.h"
#include "report/Text.h"
#include "shortcut/Shortcut.h"

namespace quillet {

namespace {

// Expects a freshly constructed chunk: messages are appended, and Ok is only ever lowered from its
// initial true.
void FillChunk(ReportChunk& c, const tChunk& record, std::string_view contents) {
  c.Number = record.Number;
  c.Type = TypeText(record);
  c.Length = record.Length;
  // The length and the type take four bytes each, so a first chunk right after the 8-byte PNG
  // signature has its data at 16 and its offset at 8.
  c.Offset = record.DataPos - 8;
  c.CrcOk = record.CrcMatched();
  c.Worst = static_cast<Severity>(record.WorstSeverity());
  c.Contents.assign(contents);
  c.Messages.reserve(record.Messages.size());
  // An estimate of 48 bytes per message. If it falls short, the store grows and AddMessage points
  // the earlier texts at the new block.
  c.ReserveText(48 * record.Messages.size());
  for (const Message& m : record.Messages) {
    c.AddMessage(static_cast<Severity>(m.Severity), m.Text, m.Hint, m.Kind);
    if (m.Severity == SevError) c.Ok = false;
  }
  if (!c.CrcOk) c.Ok = false;
}

// The check of whatever ctx.CheckedFile has open (or of `name`, opened by the run, when nothing
// is). Each row becomes a chunk of the report as soon as it is final, so the run holds only the
// records that are not.
Report CheckPrepared(const std::string& name, CheckContext& ctx, const CheckOptions& options) {
  Report report;
  report.Chunks.reserve(8);  // a small file's rows without growing the vector row by row
  report.File = name;
  report.Png3 = options.Png3;
  ctx.Png3 = options.Png3;
  ctx.Regional = options.Regional;
  // Nobody is asked here: the question is recorded together with the preset answer, which is also
  // what the run gets back.
  ctx.ContinuePrompt = [&report, &options](const std::string& text) {
    report.Prompts.push_back(ReportPrompt{text, options.ContinueAnswer});
    return options.ContinueAnswer;
  };
  RecordView view([&report](int row, const tChunk& record, std::string_view contents) {
    // Rows count from 1. If row 3 arrives before row 2, the vector grows to three and index 1
    // holds a default chunk until row 2 is delivered.
    const auto index = static_cast<std::size_t>(row - 1);
    // Rows become final in order but for the odd one held back; each is filled where it stays.
    if (report.Chunks.size() <= index) report.Chunks.resize(index + 1);
    // Clears the slot first, because FillChunk would add to messages already there.
    report.Chunks[index] = ReportChunk();
    FillChunk(report.Chunks[index], record, contents);
  }, CheckSink::Streaming::WhenFinal);
  const CheckResult result = CheckOpenFile(ctx, view, name);
  ctx.ContinuePrompt = nullptr;  // it refers to this report
  report.File = view.Name;
  // Without an opened file Size stays -1 and both dates stay empty, which the renderers take as
  // unknown.
  if (view.Opened) {
    report.Size = view.Facts.Size;
    if (view.Facts.HasTime) report.Date = IsoDateTime(view.Facts.LastWrite);
    report.DateText = DateLabelText(view.Facts, options.Regional);
  }
  report.ErrorCount = ctx.State.ErrorCount;
  report.WarningCount = ctx.State.WarningCount;
  report.Stop = result.Completed ? StopKind::None : result.Stop;
  report.StopText = result.FatalText;
  // The text is copied at once, since strerror may reuse its buffer on a later call.
  if (result.Errno != 0) report.ErrnoText = std::strerror(result.Errno);
  return report;
}

}  // namespace

ReportChunk::ReportChunk(const ReportChunk& other)
    : Number(other.Number),
      Type(other.Type),
      Length(other.Length),
      Offset(other.Offset),
      CrcOk(other.CrcOk),
      Worst(other.Worst),
      Ok(other.Ok),
      Contents(other.Contents),
      Messages(other.Messages),
      texts_(other.texts_) {
  // The copied messages still view the other chunk's store; this moves them to the same offsets in
  // the new one.
  Rebase(other.texts_.data(), other.texts_.size());
}

ReportChunk& ReportChunk::operator=(const ReportChunk& other) {
  // The copy is made in a temporary and then moved in. The move keeps the temporary's block, so
  // its views stay valid, and a copy that throws leaves this chunk unchanged.
  if (this != &other) *this = ReportChunk(other);
  return *this;
}

// The text must come from outside this chunk's store, as a vector cannot insert a range of its own
// elements. The returned reference holds only until the next message is added, which may move the
// Messages vector.
ReportMessage& ReportChunk::AddMessage(Severity sev, std::string_view text, MessageHint hint, uint8_t kind) {
  const char* const before = texts_.data();
  const std::size_t used = texts_.size();
  texts_.insert(texts_.end(), text.begin(), text.end());
  // A changed address means the store moved to a larger block. Only earlier messages need the
  // correction; the new one is added below and takes its view from the final block.
  if (texts_.data() != before) Rebase(before, used);
  ReportMessage& m = Messages.emplace_back();
  m.Sev = sev;
  m.Hint = hint;
  m.Kind = kind;
  m.Text = std::string_view(texts_.data() + used, text.size());
  return m;
}

// Works by offset: a text 10 bytes into the old block ends up 10 bytes into the present one. The
// old block may already be freed, so its addresses are compared and subtracted but never read
// through. std::less gives an order even for pointers into different blocks, which the plain
// operator does not promise.
void ReportChunk::Rebase(const char* from, std::size_t size) {
  for (ReportMessage& m : Messages) {
    // A text set from elsewhere is left as it is.
    if (m.Text.empty() || std::less<>()(m.Text.data(), from) || !std::less<>()(m.Text.data(), from + size)) continue;
    m.Text = std::string_view(texts_.data() + (m.Text.data() - from), m.Text.size());
  }
}

std::string_view ReportMessage::Code() const { return CodeOfMessage(Message{Text, Sev, Hint, Kind}); }

Report CheckPathToReport(const std::string& path, const CheckOptions& options) {
  CheckContext ctx;
  // The context may end with this call because the report owns copies of its texts.
  return CheckPathToReport(ctx, path, options);
}

Report CheckBytesToReport(const std::string& name, const uint8_t* data, std::size_t size, const CheckOptions& options) {
  CheckContext ctx;
  return CheckBytesToReport(ctx, name, data, size, options);
}

Report CheckPathToReport(CheckContext& ctx, const std::string& path, const CheckOptions& options) {
  // A check that cannot open its file stops before it clears the state of the one before.
  ctx.CheckedFile.Close();
  ctx.ResetCheckState();
  // The resolution leaves a file that is no shortcut open for the check.
  const std::string resolved = ResolveShortcutOpened(path, ctx.CheckedFile, ctx.ReadBuffer.data());
  // For a followed shortcut the file is closed at this point, and the run opens the target by the
  // resolved name.
  return CheckPrepared(resolved, ctx, options);
}

Report CheckBytesToReport(CheckContext& ctx, const std::string& name, const uint8_t* data, std::size_t size,
                          const CheckOptions& options) {
  ctx.CheckedFile.Close();
  ctx.ResetCheckState();
  ctx.CheckedFile.OpenMemory(data, size);
  Report report = CheckPrepared(name, ctx, options);
  ctx.CheckedFile.Close();  // the bytes belong to the caller
  return report;
}

std::string ReportJson(const Report& report) {
  std::string text = JsonHead(report.File, report.Size, report.Date, report.Png3);
  bool first = true;
  for (const ReportChunk& c : report.Chunks) {
    if (!first) text += ',';
    first = false;
    AppendJsonChunk(text, c);
  }
  // A null pointer, not an empty text, tells the writer that the run was not stopped.
  AppendJsonTailHead(text, report.ErrorCount, report.WarningCount,
                     report.Stop == StopKind::None ? nullptr : &report.StopText, report.ErrnoText);
  for (std::size_t i = 0; i < report.Prompts.size(); ++i)
    AppendJsonPrompt(text, i == 0, report.Prompts[i].Text, report.Prompts[i].Answer);
  AppendJsonTailEnd(text);
  return text;
}

std::string SizeLabelText(const Report& report) { return report.Size >= 0 ? Dec(report.Size) : std::string(); }

std::string ErrorsLabelText(const Report& report) {
  return Dec(report.ErrorCount + (report.Stop == StopKind::None ? 0 : 1));
}

std::string WarningsLabelText(const Report& report) {
  return report.Stop == StopKind::None ? Dec(report.WarningCount) : std::string();
}

// The name is shown through DisplayName because its bytes may be UTF-8; the other values are
// treated as Latin-1.
std::string ReportText(const Report& report, const std::string& log) {
  std::string text = "File: " + DisplayName(report.File) + "\n";
  text += "Size: " + DisplayText(SizeLabelText(report)) + "\n";
  text += "Date: " + DisplayText(report.DateText) + "\n";
  text += "Errors: " + DisplayText(ErrorsLabelText(report)) + "\n";
  text += "Warnings: " + DisplayText(WarningsLabelText(report)) + "\n";
  if (log == "none") return text;
  const uint16_t mask = log == "errors"            ? MaskErrorsOnly
                        : log == "warnings"        ? MaskWarningsOnly
                        : log == "errors-warnings" ? MaskErrorsWarnings
                                                   : MaskCompleteLog;
  const LogFilter filter(mask);
  bool any = false;
  for (const ReportChunk& c : report.Chunks) {
    // The callback puts a blank line before the first log line only, so a log without lines ends
    // right after the labels. The right-hand `any` is read after the call and therefore includes
    // what the callback set.
    any = filter.Record(c.Messages, any, [&text, &any](const LogLine& line) {
      if (!any) text += '\n';
      any = true;
      text += line.Prefix;
      text += DisplayText(line.Text);
      text += '\n';
    }) || any;
  }
  return text;
}

}  // namespace quillet
