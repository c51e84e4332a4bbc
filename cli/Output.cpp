#include "cli/Output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/Color.h"
#include "report/IsoDate.h"
#include "report/Json.h"
#include "report/Labels.h"
#include "report/Text.h"
#include "check/CheckRun.h"
#include "engine/Format.h"

namespace quillet::cli {

namespace {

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
constexpr std::size_t GridColumns = 6;
constexpr std::array<const char*, GridColumns> kGridHeader = {" #", " Type", " Length", "CRC", "Ok", "Contents"};

}  // namespace

std::vector<std::string> GridLines(const RecordView& view) {
  std::vector<std::array<std::string, GridColumns>> table;
  table.push_back({});
  for (std::size_t c = 0; c < GridColumns; ++c) table.back()[c] = kGridHeader[c];
  for (std::size_t i = 1; i < view.RowCount(); ++i) {
    const tChunk* record = view.Record(i);
    if (record == nullptr) continue;
    // The number, type and length as the grid's cells have them, each after a blank.
    table.push_back({" " + Dec(record->Number), DisplayText(" " + TypeText(*record)),
                     record->Length >= 0 ? " " + Dec(record->Length) : std::string(" ?"),
                     record->CrcMatched() ? "ok" : "bad", SeverityName(record->WorstSeverity()),
                     DisplayText(view.Contents(i))});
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
  const RecordView& v = run.View;
  out("File: " + DisplayName(v.Name) + "\n");
  out("Size: " + (v.Opened ? SizeLabelText(v.Facts) : std::string()) + "\n");
  out("Date: " + DisplayText(run.DateText) + "\n");
  out("Errors: " + ErrorsLabelText(v.End) + "\n");
  out("Warnings: " + WarningsLabelText(v.End) + "\n");
  if (options.Grid) {
    out("\n");
    for (const std::string& line : GridLines(v)) out(line + "\n");
  }
  const tChunk* shown = nullptr;
  uint16_t mask = 0;
  if (options.DetailsChunk > 0) {
    shown = v.Record(static_cast<std::size_t>(options.DetailsChunk));
    mask = MaskChunkDetails;
  } else if (options.ShowLog) {
    shown = v.Record(1);
    mask = options.LogMask;
  }
  // The log is written a block at a time: a file of a million chunks has millions of lines.
  std::string block;
  bool any = false;
  const LogFilter filter(mask);
  for (const tChunk* record = shown; record != nullptr; record = record->Next) {
    any = filter.Record(record->Messages, any, [&](const LogLine& line) {
      if (!any) block += '\n';
      any = true;
      AppendLogLine(block, line, options.Color);
      if (block.size() >= (std::size_t{1} << 16)) {
        out(block);
        block.clear();
      }
    }) || any;
    if (!filter.WalksOn()) break;
  }
  if (!block.empty()) out(block);
  if (run.LogStreamed) {
    FileRun& r = const_cast<FileRun&>(run);
    r.Order->Drain();  // not expected: every row has gone out by the end of the check
    r.Kept.Drain(out);
  }
}

namespace {

// The object's members before its chunks, and the opening of the chunk array.
std::string JsonHead(const FileRun& run) {
  const RecordView& v = run.View;
  // The head goes out while the check runs, as soon as the file is open.
  const bool dated = v.Opened && v.Facts.HasTime;
  return quillet::JsonHead(v.Name, v.Opened ? v.Facts.Size : -1, dated ? IsoDateTime(v.Facts.LastWrite) : std::string(),
                           run.Png3);
}

// The closing of the chunk array and the members known at the end, after `text`: written in
// pieces of about 64 KiB, as a file of junk after its end asks millions of prompts.
// The system's reason why the file could not be read, empty when it gave none.
std::string Reason(const FileRun& run) { return run.Result.Errno != 0 ? std::strerror(run.Result.Errno) : std::string(); }

void WriteJsonTail(const FileRun& run, std::string& text, const TextSink& out) {
  AppendJsonTailHead(text, run.ErrorCount, run.WarningCount, run.Result.Completed ? nullptr : &run.Result.FatalText,
                     Reason(run));
  for (std::size_t i = 0; i < run.Prompts.size(); ++i) {
    AppendJsonPrompt(text, i == 0, run.Prompts.Text(i), run.Prompts.Answer(i));
    if (text.size() >= (std::size_t{1} << 16)) {
      out(text);
      text.clear();
    }
  }
  if (run.Diagnosed) {
    // The prompt array closes, then the diagnosis, which only --diagnose adds.
    text += "],\"diagnosis\":" + run.DiagnosisJson + "}";
  } else {
    AppendJsonTailEnd(text);
  }
  text += '\n';
  out(text);
}

}  // namespace

bool StreamsRows(const OutputOptions& options) {
  switch (options.Format) {
    case OutputFormat::Json:
    case OutputFormat::Quiet:
    case OutputFormat::OneLine:
    case OutputFormat::Show: return true;
    case OutputFormat::Text:
      return !options.Grid && options.DetailsChunk <= 0 && (!options.ShowLog || (options.LogMask & 16u) != 0);
  }
  return false;
}

namespace {

// The log lines of one record as the all-chunk log view has them, after a separator when a row
// before it showed lines (`separator`). Whether it shows any.
bool AppendLogLines(std::string& out, const tChunk& record, uint16_t mask, bool separator, bool color) {
  return LogFilter(mask).Record(record.Messages, separator, [&out, color](const LogLine& line) { AppendLogLine(out, line, color); });
}

// Text with the log: each row's lines go to the run's log as the row is final, and WriteText
// puts the labels before them at the end.
void StreamLog(FileRun& run, const OutputOptions& options) {
  FileRun* r = &run;
  run.LogStreamed = true;
  run.Order = std::make_unique<RowOrder>(
      // The log opens with a blank line; the rows that waited go after a separator.
      [](bool shownBefore) { return shownBefore ? std::string(LogSeparator) + '\n' : std::string("\n"); },
      [r](std::string_view piece) { r->Kept.Append(piece); });
  const uint16_t mask = options.LogMask;
  const bool color = options.Color;
  run.View.SetRowSink([r, mask, color](int row, const tChunk& record, std::string_view) {
    r->Order->Add(row, [&](std::string& text, bool shownBefore) { return AppendLogLines(text, record, mask, shownBefore, color); });
  }, CheckSink::Streaming::WhenFinal);
}

}  // namespace

void StreamRows(FileRun& run, const OutputOptions& options, const TextSink& out) {
  if (options.Format == OutputFormat::Text && options.ShowLog) {
    StreamLog(run, options);
    return;
  }
  if (options.Format == OutputFormat::OneLine) {
    StreamOneLine(run);
    return;
  }
  if (options.Format == OutputFormat::Show) {
    StreamShow(run);
    return;
  }
  if (options.Format != OutputFormat::Json) {
    run.View.SetRowSink(nullptr, CheckSink::Streaming::AtOnce);
    return;
  }
  FileRun* r = &run;
  run.Order = std::make_unique<RowOrder>(
      // The chunk objects are separated by commas; the head of the file's object goes first.
      [](bool shownBefore) { return shownBefore ? std::string(",") : std::string(); },
      [r, out](std::string_view piece) {
        if (!r->JsonHeadWritten) {
          r->JsonHeadWritten = true;
          const std::string head = JsonHead(*r);
          if (out)
            out(head);
          else
            r->Kept.Append(head);
        }
        if (out)
          out(piece);
        else
          r->Kept.Append(piece);
      });
  run.View.SetRowSink([r](int row, const tChunk& record, std::string_view contents) {
    r->Order->Add(row, [&](std::string& text, bool shownBefore) {
      if (shownBefore) text += ',';
      AppendJsonChunk(text, record, contents);
      return true;
    });
  }, CheckSink::Streaming::WhenFinal);
}

void WriteJson(const FileRun& run, const TextSink& out) {
  const RecordView& v = run.View;
  std::string text;
  if (!run.JsonHeadWritten) text = JsonHead(run);
  if (run.Order) {
    FileRun& r = const_cast<FileRun&>(run);
    r.Order->Drain();  // not expected: every row has gone out by the end of the check
    if (!r.Kept.Empty()) {
      if (!text.empty()) out(text);
      text.clear();
      r.Kept.Drain(out);
    }
  }
  bool first = !(run.Order && run.Order->Shown());
  // The chunks are serialized and written a block at a time, so a file of many chunks is never
  // held a second time as text.
  for (std::size_t i = 1; i < v.RowCount(); ++i) {
    const tChunk* record = v.Record(i);
    if (record == nullptr) continue;
    if (!first) text += ',';
    first = false;
    AppendJsonChunk(text, *record, v.Contents(i));
    if (text.size() >= (std::size_t{1} << 16)) {
      out(text);
      text.clear();
    }
  }
  WriteJsonTail(run, text, out);
}

std::string RenderQuiet(const FileRun& run, bool color) {
  std::string out = DisplayName(run.View.Name) + ": chunks=" + Dec(static_cast<int64_t>(run.View.RecordCount())) + " ";
  AppendPainted(out, Paint::Error, "errors=" + Dec(run.ErrorCount), color && run.ErrorCount != 0);
  out += ' ';
  AppendPainted(out, Paint::Warning, "warnings=" + Dec(run.WarningCount), color && run.WarningCount != 0);
  if (!run.Result.Completed) {
    out += ' ';
    AppendPainted(out, Paint::Error, "fatal=\"" + DisplayText(run.Result.FatalText) + "\"", color);
    if (run.Result.Errno != 0) out += " reason=\"" + Reason(run) + "\"";
  }
  return out + "\n";
}

void AppendLogLine(std::string& out, const LogLine& line, bool color) {
  if (color && line.Kind != LogLineKind::Separator && (line.Severity == SevError || line.Severity == SevWarning)) {
    // The prefix's word is coloured, the blank after it is not.
    AppendPainted(out, line.Severity == SevError ? Paint::Error : Paint::Warning,
                  line.Prefix.substr(0, line.Prefix.size() - 1), true);
    out += ' ';
  } else {
    out += line.Prefix;
  }
  // Most lines are printable ASCII, which DisplayText leaves as it is: they are copied without
  // building a string of their own (a file of a million chunks has millions of lines).
  const bool plain = std::all_of(line.Text.begin(), line.Text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  const bool bold = color && line.Kind == LogLineKind::Heading;
  if (plain && !bold)
    out += line.Text;
  else
    AppendPainted(out, Paint::Heading, plain ? std::string(line.Text) : DisplayText(line.Text), bold);
  out += '\n';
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

ExitStatus WriteFile(const FileRun& run, const OutputOptions& options, const TextSink& out, const TextSink& err) {
  switch (options.Format) {
    case OutputFormat::Text:
      WriteText(run, options, out);
      if (!run.DiagnosisText.empty()) out("\n" + run.DiagnosisText);
      break;
    case OutputFormat::Json: WriteJson(run, out); break;
    case OutputFormat::Quiet: out(RenderQuiet(run, options.Color)); break;
    case OutputFormat::OneLine: out(RenderOneLine(run, options.Color)); break;
    case OutputFormat::Show: out(RenderShow(run, options.Show)); break;
  }
  // The summary formats say the stop in their line.
  if (!run.Result.Completed && options.Format != OutputFormat::Quiet && options.Format != OutputFormat::OneLine &&
      options.Format != OutputFormat::Show)
    err("quillet-cli: " + DisplayName(run.View.Name) + ": " + DisplayText(run.Result.FatalText) +
        (run.Result.Errno != 0 ? " (" + Reason(run) + ")\n" : std::string("\n")));
  // A directory named without -r cannot be opened as a file; say what was probably meant.
  if (run.Result.Stop == StopKind::CannotAccess && run.Result.Errno == EISDIR)
    err("quillet-cli: " + DisplayName(run.View.Name) + ": is a directory (-r checks the PNG files under it)\n");
  if (options.Format == OutputFormat::Text && options.DetailsChunk > 0 &&
      run.View.Record(static_cast<std::size_t>(options.DetailsChunk)) == nullptr) {
    const auto count = static_cast<int64_t>(run.View.RecordCount());
    err("quillet-cli: " + DisplayName(run.View.Name) + ": no chunk " + Dec(options.DetailsChunk) + " (the file has " +
        Dec(count) + (count == 1 ? " chunk)\n" : " chunks)\n"));
    return Worse(RunStatus(run), ExitStatus::NoSuchChunk);
  }
  return RunStatus(run);
}

}  // namespace quillet::cli
