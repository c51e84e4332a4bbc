// The label texts of the main window and of the text output, from a run's facts: the same
// texts wherever they are shown.
#pragma once
#include <string>

#include "check/CheckRun.h"
#include "engine/CheckContext.h"

namespace quillet {

// The date label text for a last-write time: short date, and the long time unless midnight
// (the defaults: YYYY-MM-DD and hh:mm:ss).
std::string FormatFileDate(const RegionalSettings& regional, const LocalDateTime& when);

// The size in decimal; the date (empty when the file has no time).
std::string SizeLabelText(const FileFacts& facts);
std::string DateLabelText(const FileFacts& facts, const RegionalSettings& regional);
// The error count, the stop counted as one more error; the warning count of a run that was
// not stopped (a stopped run shows none).
std::string ErrorsLabelText(const RunOutcome& end);
std::string WarningsLabelText(const RunOutcome& end);

}  // namespace quillet
