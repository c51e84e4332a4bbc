// Writing the results of one checked file as text, JSON or a summary.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CheckOneFile.h"
#include "cli/ExitStatus.h"
#include "cli/Show.h"
#include "engine/CheckContext.h"
#include "engine/LogView.h"

namespace quillet::cli {

enum class OutputFormat { Text, Json, Quiet, OneLine, Show };

struct OutputOptions {
  OutputFormat Format = OutputFormat::Text;
  bool ShowLog = true;                 // false for --log=none
  uint16_t LogMask = MaskCompleteLog;  // the all-chunk view of the text output
  int DetailsChunk = 0;                // > 0: that chunk's details view instead of the log
  bool Grid = false;                   // the grid rows as a table
  bool Color = false;
  ShowKind Show = ShowKind::Palette;   // what --show prints (Format Show)                  // text and summary coloured for a terminal (never JSON)
};

// One line of a log view with its line end, escaped for the terminal, coloured by what it is
// when `color`.
void AppendLogLine(std::string& out, const LogLine& line, bool color);

// Receives the output piece by piece.
using TextSink = std::function<void(std::string_view)>;

// Whether the output needs the rows only as they come (quiet and JSON output, text without grid
// or chunk details), so that the check's view can stream them and keep none.
bool StreamsRows(const OutputOptions& options);
// Makes the run's view stream, for output that StreamsRows: JSON chunk objects go to `out` as
// soon as they are final (after the head of the file's object), or are kept in the run's
// Streamed text (a temporary file) when `out` is null; the log of text output waits in a
// temporary file for the labels that go above it; the other formats drop the rows.
void StreamRows(FileRun& run, const OutputOptions& options, const TextSink& out);

// The labels, then (with Grid) the grid table, then the chosen log view, each block after a
// blank line; an empty view leaves out its blank line too.
void WriteText(const FileRun& run, const OutputOptions& options, const TextSink& out);
// One line: the file's object, written chunk by chunk: file, size and date, the chunks, then the
// totals, the fatal text and the prompts, which are known only at the end. For a run whose rows
// were streamed, what has not gone out yet.
void WriteJson(const FileRun& run, const TextSink& out);
std::string RenderText(const FileRun& run, const OutputOptions& options);
std::string RenderJson(const FileRun& run);
std::string RenderQuiet(const FileRun& run, bool color = false);  // one line

// The grid as a table: the header row and one line per chunk row; columns 3 and 4 as words.
std::vector<std::string> GridLines(const RecordView& view);

// Writes one run in the chosen format to `out` and its fatal text (and a missing --chunk) to
// `err`; returns the run's exit status, NoSuchChunk for a missing --chunk (it wins over
// RunStatus's).
ExitStatus WriteFile(const FileRun& run, const OutputOptions& options, const TextSink& out, const TextSink& err);

}  // namespace quillet::cli
