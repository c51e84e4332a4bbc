/*
 * Runs the check over bytes held in memory and turns its outcome into a report, then into one JSON
 * object. The check fills a record view and the context's counters; the report copies what it
 * needs from both before the records are disposed of, so it outlives them. Writing the JSON needs
 * only the finished report and runs no check.
 */
#include "web/WebCheck.h"

#ifndef QUILLET_WEB_HAS_REPORT
#include "check/CheckRun.h"
#include "check/RecordView.h"
#include "engine/CheckContext.h"

namespace quillet {

namespace {

// A text as a JSON string: ISO-8859-1 bytes (`latin1`) or UTF-8 bytes, with ", \ and every
// control (C0, DEL, C1) escaped as the CLI writes them.
void AppendJsonString(std::string& out, const std::string& text, bool latin1) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    // Plain char may be signed: without the cast a byte such as 0xE9 would be negative, failing
    // the range tests below.
    const auto b = static_cast<uint8_t>(ch);
    switch (b) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0x08: out += "\\b"; continue;
      case 0x09: out += "\\t"; continue;
      case 0x0A: out += "\\n"; continue;
      case 0x0C: out += "\\f"; continue;
      case 0x0D: out += "\\r"; continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7F || (latin1 && b >= 0x80 && b <= 0x9F)) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (latin1 && b >= 0x80) {
      // Latin-1 codes equal Unicode code points, so two UTF-8 bytes hold each one: 0xE9 gives 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace

Report CheckBytesToReport(const std::string& name, const uint8_t* data, std::size_t size,
                          const CheckOptions& options) {
  Report report;
  report.File = name;
  report.Png3 = options.Png3;
  CheckContext ctx;
  ctx.Png3 = options.Png3;
  // Nobody is asked during the run: each prompt gets the same preset answer and is logged with it.
  // The captured references stay valid because the context ends before both.
  ctx.ContinuePrompt = [&report, &options](const std::string& text) {
    report.Prompts.push_back({text, options.ContinueAnswer});
    return options.ContinueAnswer;
  };
  RecordView view;
  GridReset(ctx, view);
  ctx.CheckedFile.OpenMemory(data, size);
  const CheckResult result = CheckOpenFile(ctx, view, name);
  ctx.CheckedFile.Close();
  // Otherwise Size keeps its -1, which the JSON shows as null.
  if (view.SizeShown) report.Size = static_cast<int64_t>(size);
  for (std::size_t row = 1; row < view.RowCount(); ++row) {
    const tChunk* record = view.Record(row);
    if (record == nullptr) continue;
    ReportChunk& c = report.Chunks.emplace_back();
    c.Number = record->Number;
    c.Type.assign(reinterpret_cast<const char*>(record->ChunkType.data()), 4);
    c.Length = record->Length;
    // The length and type fields take 8 bytes before the data, so data at 16 means a chunk
    // starting at 8.
    c.Offset = record->DataPos - 8;
    c.CrcOk = record->CrcMatched();
    c.Worst = static_cast<Severity>(record->WorstSeverity());
    c.Contents = view.Cell(5, row);
    // A chunk is bad on a CRC mismatch or an error message; warnings alone leave it good.
    c.Ok = c.CrcOk;
    for (const Message& m : record->Messages) {
      c.Messages.push_back({static_cast<Severity>(m.Severity), std::string(), std::string(m.Text)});
      if (m.Severity == SevError) c.Ok = false;
    }
  }
  view.DisposeRecords();
  report.ErrorCount = ctx.State.ErrorCount;
  report.WarningCount = ctx.State.WarningCount;
  // The rows and counts gathered before the stop stay in the report.
  if (!result.Completed) {
    report.Stop = StopKind::Internal;
    report.StopText = result.FatalText;
  }
  return report;
}

std::string ReportJson(const Report& r) {
  std::string out = "{\"file\":";
  // The file name is passed on as UTF-8; the other texts are converted from Latin-1.
  AppendJsonString(out, r.File, false);
  out += ",\"size\":" + (r.Size < 0 ? std::string("null") : std::to_string(r.Size)) + ",\"date\":null";
  if (r.Png3) out += ",\"mode\":\"png3\"";
  out += ",\"chunks\":[";
  for (std::size_t i = 0; i < r.Chunks.size(); ++i) {
    const ReportChunk& c = r.Chunks[i];
    if (i > 0) out += ',';
    out += "{\"number\":" + std::to_string(c.Number) + ",\"type\":";
    AppendJsonString(out, c.Type, true);
    out += ",\"length\":" + std::to_string(c.Length) + (c.CrcOk ? ",\"crc_ok\":true" : ",\"crc_ok\":false") +
           ",\"worst\":" + std::to_string(int{c.Worst}) + ",\"contents\":";
    AppendJsonString(out, c.Contents, true);
    out += ",\"messages\":[";
    for (std::size_t m = 0; m < c.Messages.size(); ++m) {
      out += m > 0 ? ",{\"severity\":" : "{\"severity\":";
      out += std::to_string(int{c.Messages[m].Sev}) + ",\"text\":";
      AppendJsonString(out, c.Messages[m].Text, true);
      out += '}';
    }
    out += "]}";
  }
  out += "],\"error_count\":" + std::to_string(r.ErrorCount) + ",\"warning_count\":" + std::to_string(r.WarningCount) +
         ",\"fatal\":";
  if (r.Stop == StopKind::None)
    out += "null";
  else
    AppendJsonString(out, r.StopText, true);
  out += ",\"prompts\":[";
  for (std::size_t i = 0; i < r.Prompts.size(); ++i) {
    out += i > 0 ? ",{\"text\":" : "{\"text\":";
    AppendJsonString(out, r.Prompts[i].Text, true);
    out += r.Prompts[i].Answer ? ",\"answer\":true}" : ",\"answer\":false}";
  }
  return out + "]}";
}

}  // namespace quillet
#endif
