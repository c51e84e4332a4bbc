#include "cli/Output.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/Text.h"
#include "check/CheckRun.h"
#include "engine/Format.h"

namespace quillet::cli {

namespace {

using Json = nlohmann::ordered_json;

// File names need not be UTF-8; invalid bytes become U+FFFD instead of failing the dump.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

const char* SeverityName(uint16_t severity) {
  switch (severity) {
    case SevError: return "error";
    case SevWarning: return "warning";
    case SevNotice: return "notice";
    default: return "info";
  }
}

// Each header starts where the texts of its column start: the grid's cells of number, type and
// length begin with a blank, the CRC and severity words and the contents do not.
constexpr std::array<const char*, GridColumns> kGridHeader = {" #", " Type", " Length", "CRC", "Ok", "Contents"};

}  // namespace

std::vector<std::string> GridLines(const CliView& view) {
  std::vector<std::array<std::string, GridColumns>> table;
  table.push_back({});
  for (std::size_t c = 0; c < GridColumns; ++c) table.back()[c] = kGridHeader[c];
  for (std::size_t i = 1; i < view.Rows.size(); ++i) {
    const CliView::Row& row = view.Rows[i];
    if (!row.Record) continue;
    table.push_back({DisplayText(row.Cells[0]), DisplayText(row.Cells[1]), DisplayText(row.Cells[2]),
                     row.Record->CrcMatched() ? "ok" : "bad", SeverityName(row.Record->WorstSeverity()),
                     DisplayText(row.Cells[5])});
  }
  std::array<std::size_t, GridColumns> width{};
  for (const auto& cells : table)
    for (std::size_t c = 0; c < GridColumns; ++c) width[c] = std::max(width[c], DisplayWidth(cells[c]));
  std::vector<std::string> lines;
  for (const auto& cells : table) {
    std::string line;
    for (std::size_t c = 0; c < GridColumns; ++c) {
      line += cells[c];
      if (c + 1 < GridColumns) line += std::string(width[c] - DisplayWidth(cells[c]) + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
  return lines;
}

void WriteText(const FileRun& run, const OutputOptions& options, const TextSink& out) {
  const CliView& v = run.View;
  out("File: " + DisplayName(v.FileLabel) + "\n");
  out("Size: " + DisplayText(v.SizeLabel) + "\n");
  out("Date: " + DisplayText(v.DateLabel) + "\n");
  out("Errors: " + DisplayText(v.ErrorsLabel) + "\n");
  out("Warnings: " + DisplayText(v.WarningsLabel) + "\n");
  if (options.Grid) {
    out("\n");
    for (const std::string& line : GridLines(v)) out(line + "\n");
  }
  std::vector<std::string> log;
  if (options.DetailsChunk > 0) {
    if (const tChunk* chunk = v.Record(options.DetailsChunk)) log = BuildLogLines(chunk, MaskChunkDetails);
  } else if (options.ShowLog) {
    log = BuildLogLines(v.Record(1), options.LogMask);
  }
  if (!log.empty()) {
    out("\n");
    for (const std::string& line : log) out(DisplayText(line) + "\n");
  }
}

void WriteJson(const FileRun& run, const TextSink& out) {
  const CliView& v = run.View;
  Json head;
  head["file"] = v.FileLabel;
  head["size"] = v.SizeShown ? Json(run.FileSize) : Json(nullptr);
  head["date"] = v.SizeShown && !run.IsoDate.empty() ? Json(run.IsoDate) : Json(nullptr);
  head["error_count"] = run.ErrorCount;
  head["warning_count"] = run.WarningCount;
  head["fatal"] = run.Result.Completed ? Json(nullptr) : Json(Latin1ToUtf8(run.Result.FatalText));
  // Only another mode than the classic one is named, so that classic output stays as it was.
  if (run.Png3) head["mode"] = "png3";
  head["prompts"] = Json::array();
  for (const PromptRecord& p : run.Prompts)
    head["prompts"].push_back(Json{{"text", Latin1ToUtf8(p.Text)}, {"answer", p.Answer}});
  // The chunks are serialized and written one by one, so a file of many chunks is never held a
  // second time, as a JSON tree or as text.
  std::string text = EscapeJsonControls(Dump(head));
  text.pop_back();  // the closing brace
  out(text + ",\"chunks\":[");
  bool first = true;
  for (std::size_t i = 1; i < v.Rows.size(); ++i) {
    const CliView::Row& row = v.Rows[i];
    if (!row.Record) continue;
    const tChunk& c = *row.Record;
    Json chunk;
    chunk["number"] = c.Number;
    chunk["type"] = Latin1ToUtf8(TypeText(c));
    chunk["length"] = c.Length;
    chunk["crc_ok"] = c.CrcMatched();
    chunk["worst"] = c.WorstSeverity();
    chunk["contents"] = Latin1ToUtf8(row.Cells[5]);
    Json messages = Json::array();
    for (const Message& m : c.Messages) messages.push_back(Json{{"severity", m.Severity}, {"text", Latin1ToUtf8(m.Text)}});
    chunk["messages"] = std::move(messages);
    out((first ? "" : ",") + EscapeJsonControls(Dump(chunk)));
    first = false;
  }
  out("]}\n");
}

std::string RenderQuiet(const FileRun& run) {
  std::string out = DisplayName(run.View.FileLabel) + ": chunks=" + Dec(static_cast<int64_t>(run.View.RecordCount())) +
                    " errors=" + Dec(run.ErrorCount) + " warnings=" + Dec(run.WarningCount);
  if (!run.Result.Completed) out += " fatal=\"" + DisplayText(run.Result.FatalText) + "\"";
  return out + "\n";
}

std::string RenderText(const FileRun& run, const OutputOptions& options) {
  std::string text;
  WriteText(run, options, [&text](std::string_view piece) { text += piece; });
  return text;
}

std::string RenderJson(const FileRun& run) {
  std::string text;
  WriteJson(run, [&text](std::string_view piece) { text += piece; });
  return text;
}

int WriteFile(const FileRun& run, const OutputOptions& options, const TextSink& out, const TextSink& err) {
  switch (options.Format) {
    case OutputFormat::Text: WriteText(run, options, out); break;
    case OutputFormat::Json: WriteJson(run, out); break;
    case OutputFormat::Quiet: out(RenderQuiet(run)); break;
  }
  if (!run.Result.Completed && options.Format != OutputFormat::Quiet)
    err("quillet-cli: " + DisplayName(run.View.FileLabel) + ": " + DisplayText(run.Result.FatalText) + "\n");
  if (options.Format == OutputFormat::Text && options.DetailsChunk > 0 && run.View.Record(options.DetailsChunk) == nullptr) {
    const auto count = static_cast<int64_t>(run.View.RecordCount());
    err("quillet-cli: " + DisplayName(run.View.FileLabel) + ": no chunk " + Dec(options.DetailsChunk) + " (the file has " +
        Dec(count) + (count == 1 ? " chunk)\n" : " chunks)\n"));
    return std::max(RunStatus(run), NoSuchChunkStatus);
  }
  return RunStatus(run);
}

}  // namespace quillet::cli
