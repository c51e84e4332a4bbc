// The command line of quillet-cli: its options parsed into a config, the config validated, and
// the config run. Each step is apart from the others, so that an option is added in one place
// and its rules are tested without running a check.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/Color.h"
#include "cli/ExitStatus.h"
#include "cli/Inputs.h"
#include "cli/Output.h"
#include "cli/Prompt.h"

namespace quillet::cli {

// Everything the options say, as values.
struct Config {
  std::vector<std::string> Files;  // as named; "-" is standard input
  InputOptions Inputs;             // -r, --all-files, --follow
  std::string FilesFrom;           // --files-from, empty when none; "-" is standard input
  bool NulSeparated = false;       // -0
  bool Problems = false;           // --problems
  bool NoTotals = false;
  bool NoProgress = false;
  bool Png3 = false;
  bool Png3Given = false;  // --png3 or --no-png3; otherwise the user's default decides (cli/Settings.h)
  ColorMode Color = ColorMode::Auto;
  OutputOptions Output;            // --json, -q, --log, --chunk, --grid
  std::string LogView = "complete";  // the name --log was given, for the rules between options
  PromptMode Prompt = PromptMode::Yes;
  int Jobs = 1;
  std::optional<std::string> Explain;  // --explain CODE: describe a message code instead of checking
  // Diagnosis, search and repair.
  bool Diagnose = false;           // --diagnose: the likely cause of what the check found
  bool Search = false;             // --search: PNG files inside each file named
  std::string ExtractDir;          // --extract=DIR: with the search, each PNG found written there
  std::string RepairOut;           // --repair=OUT: a repaired copy of the one file named
  std::string ReceiptFile;         // --receipt=FILE (default: OUT.receipt.json)
  std::string KeepTrailing;        // --keep-trailing=FILE: the bytes after IEND taken off
  bool TrustData = false, DropBroken = false, Salvage = false;
};

// The search (--search, --extract) and the repair (--repair) of a valid config.
ExitStatus RunSearch(const Config& config);
ExitStatus RunRepair(const Config& config);

// Parses the arguments into `config`. An exit status when the program is done already: after
// --help or --version (0), or a parse error, which it has written to stderr (Usage).
std::optional<ExitStatus> ParseCommandLine(int argc, const char* const* argv, Config& config);

// The rules between options that parsing does not know: empty when the config can run, else
// the usage error to write (without "quillet-cli: ").
std::string ValidateConfig(const Config& config);

// Checks the files of a valid config and writes the output; the exit status.
ExitStatus RunConfig(const Config& config);

}  // namespace quillet::cli
