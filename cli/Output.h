// Checking one file for the command line and writing its results as text, JSON or a summary.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliView.h"
#include "cli/Prompt.h"
#include "engine/CheckContext.h"
#include "engine/LogView.h"

namespace quillet::cli {

enum class OutputFormat { Text, Json, Quiet };

struct OutputOptions {
  OutputFormat Format = OutputFormat::Text;
  bool ShowLog = true;                 // false for --log=none
  uint16_t LogMask = MaskCompleteLog;  // the all-chunk view of the text output
  int DetailsChunk = 0;                // > 0: that chunk's details view instead of the log
  bool Grid = false;                   // the grid rows as a table
};

struct PromptRecord {
  std::string Text;  // as the engine passed it to ContinuePrompt
  bool Answer = false;
};

// One finished check with everything the output needs; the check context itself is gone.
struct FileRun {
  CliView View;
  CheckResult Result;
  int32_t ErrorCount = 0;
  int32_t WarningCount = 0;
  int64_t FileSize = 0;
  std::vector<PromptRecord> Prompts;
};

// Resolves a shortcut file, then checks the file with a fresh check context, or with `reuse`
// (one context per thread serves file after file; the run's results never point into it).
std::unique_ptr<FileRun> CheckOneFile(const std::string& name, const Prompter& prompter,
                                      const RegionalSettings& regional, CheckContext* reuse = nullptr);

// Exit status of one run: 2 after a fatal text, 1 with an error message, else 0.
int RunStatus(const FileRun& run);

// Receives the output piece by piece.
using TextSink = std::function<void(std::string_view)>;

// The labels, then (with Grid) the grid table, then the chosen log view, each block after a
// blank line; an empty view leaves out its blank line too.
void WriteText(const FileRun& run, const OutputOptions& options, const TextSink& out);
// One line: the file's object, written chunk by chunk.
void WriteJson(const FileRun& run, const TextSink& out);
std::string RenderText(const FileRun& run, const OutputOptions& options);
std::string RenderJson(const FileRun& run);
std::string RenderQuiet(const FileRun& run);  // one line

// The grid as a table: the header row and one line per chunk row; columns 3 and 4 as words.
std::vector<std::string> GridLines(const CliView& view);

// Writes one run in the chosen format to `out` and its fatal text (and a missing --chunk) to
// `err`; returns the run's exit status.
int WriteFile(const FileRun& run, const OutputOptions& options, const TextSink& out, const TextSink& err);

}  // namespace quillet::cli
