// Checking one file for the command line and writing its results as text, JSON or a summary.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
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

// Resolves a shortcut file, then checks the file with a fresh check context.
std::unique_ptr<FileRun> CheckOneFile(const std::string& name, const Prompter& prompter,
                                      const RegionalSettings& regional);

// Exit status of one run: 2 after a fatal text, 1 with an error message, else 0.
int RunStatus(const FileRun& run);

std::string RenderText(const FileRun& run, const OutputOptions& options);
std::string RenderJson(const FileRun& run);  // one line
std::string RenderQuiet(const FileRun& run);  // one line

// The grid as a table: the header row and one line per chunk row; columns 3 and 4 as words.
std::vector<std::string> GridLines(const CliView& view);

struct FileOutput {
  std::string Out;  // for stdout
  std::string Err;  // for stderr
  int Status = 0;
};

// The output of one run in the chosen format, with the fatal text for stderr.
FileOutput RenderFile(const FileRun& run, const OutputOptions& options);

}  // namespace quillet::cli
