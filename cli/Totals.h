// The counts of a batch, for the line written after it, and the files --problems keeps.
#pragma once
#include <cstddef>
#include <string>

#include "cli/CheckOneFile.h"

namespace quillet::cli {

struct Totals {
  std::size_t Files = 0;
  std::size_t WithErrors = 0;    // at least one error message
  std::size_t WithWarnings = 0;  // at least one warning message
  std::size_t EndedEarly = 0;    // the check stopped with a fatal text

  // `run` is null when not even the check context could be had: that check ended early.
  void Add(const FileRun* run);
};

// "quillet-cli: 12 files, 3 with errors, 2 with warnings, 1 ended early" and a line end.
std::string TotalsLine(const Totals& totals);

// True for a file with an error or a warning message, or whose check ended early.
bool HasProblem(const FileRun& run);

}  // namespace quillet::cli
