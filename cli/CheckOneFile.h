// Checking one file for the command line: shortcut resolution, the check run on a view that
// keeps what the main window would show, and the answers given to the prompts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <functional>

#include "check/RecordView.h"
#include "cli/ExitStatus.h"
#include "cli/OneLine.h"
#include "cli/Show.h"
#include "cli/Prompt.h"
#include "cli/RowOrder.h"
#include "cli/Spill.h"
#include "engine/CheckContext.h"

namespace quillet::cli {

// The prompts of one check and their answers, in order. A file of junk after its end asks the
// same few questions once per chunk, millions of times, so each distinct text is kept once and a
// prompt costs four bytes.
class PromptLog {
 public:
  void Add(const std::string& text, bool answer);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // As the engine passed it to ContinuePrompt.
  const std::string& Text(std::size_t index) const { return texts_[entries_[index] >> 1]; }
  bool Answer(std::size_t index) const { return (entries_[index] & 1u) != 0; }

 private:
  std::vector<std::string> texts_;  // distinct texts, in the order first asked
  std::vector<uint32_t> entries_;   // text index << 1 | answer
};

// One finished check with everything the output needs; the check context itself is gone.
// Its view keeps the rows, or, when it streams, hands them out while the check runs.
struct FileRun {
  RecordView View;
  CheckResult Result;
  int32_t ErrorCount = 0;
  int32_t WarningCount = 0;
  int64_t FileSize = 0;
  std::string DateText;  // the date label of the file checked in the regional settings; empty when unknown
  PromptLog Prompts;
  bool Png3 = false;  // checked in the PNG Third Edition mode
  OneLineFacts OneLine;  // for --oneline
  ShowFacts Show;        // for --show
  std::string Png3OnlyTypes;  // classic mode: "sRGB, iCCP", the types only the PNG3 mode checks
  // Output written while the check runs (see StreamRows): the rows' output in row order
  // through Order, to the output at once or into Kept (a temporary file) when it must wait: the
  // JSON of a file that waits for its turn, the text log, which waits for the labels above it.
  std::unique_ptr<RowOrder> Order;
  bool JsonHeadWritten = false;  // the object's head has gone out
  bool LogStreamed = false;      // the text log is in Kept
  Spill Kept;
  // --diagnose: the diagnosis as a JSON array and as text lines (empty when nothing was wrong).
  bool Diagnosed = false;
  std::string DiagnosisJson = "[]";
  std::string DiagnosisText;
};

// The diagnosis of a checked run, for --diagnose: nothing to do after a check that found nothing
// wrong; otherwise the file (or `bytes`, standard input's) is read again whole and diagnosed.
void DiagnoseRun(FileRun& run, const std::string& name, const std::vector<uint8_t>* bytes);

// Called with a new run before its check starts, to give its view a row sink.
using RunSetUp = std::function<void(FileRun&)>;

// Resolves a shortcut file, then checks the file with a fresh check context, or with `reuse`
// (one context per thread serves file after file; the run's results never point into it).
std::unique_ptr<FileRun> CheckOneFile(const std::string& name, const Prompter& prompter,
                                      const RegionalSettings& regional, CheckContext* reuse = nullptr,
                                      const RunSetUp& setUp = nullptr);

// Checks `size` bytes at `data` (a PNG read from standard input) under the name `name`; a
// source in memory has no last-write time, so the date label stays empty.
std::unique_ptr<FileRun> CheckOneBuffer(const std::string& name, const uint8_t* data, std::size_t size,
                                        const Prompter& prompter, const RegionalSettings& regional,
                                        CheckContext* reuse = nullptr, const RunSetUp& setUp = nullptr);

// Exit status of one run: EndedEarly after a fatal text, ErrorMessages with an error message,
// else Clean.
ExitStatus RunStatus(const FileRun& run);

}  // namespace quillet::cli
