/*
 * Tallies the runs of a batch and words the result; HasProblem holds for just those runs that
 * raise at least one of the three problem counters in Add.
 */
#include "cli/Totals.h"

#include "engine/Format.h"

namespace quillet::cli {

void Totals::Add(const FileRun* run) {
  ++Files;
  // One run can raise several counters, so they need not sum to Files.
  if (run == nullptr || !run->Result.Completed) ++EndedEarly;
  if (run == nullptr) return;
  if (run->ErrorCount > 0) ++WithErrors;
  if (run->WarningCount > 0) ++WithWarnings;
}

std::string TotalsLine(const Totals& totals) {
  const auto n = [](std::size_t v) { return Dec(static_cast<int64_t>(v)); };
  return "quillet-cli: " + n(totals.Files) + (totals.Files == 1 ? " file, " : " files, ") + n(totals.WithErrors) +
         " with errors, " + n(totals.WithWarnings) + " with warnings, " + n(totals.EndedEarly) + " ended early\n";
}

bool HasProblem(const FileRun& run) { return !run.Result.Completed || run.ErrorCount > 0 || run.WarningCount > 0; }

}  // namespace quillet::cli
