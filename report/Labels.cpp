/*
 * Formats a run's size, date and counts as label texts, using the caller's regional formatters for
 * the date where they are set and fixed defaults otherwise.
 */
#include "report/Labels.h"

#include "engine/Format.h"

namespace quillet {

namespace {

// Both digits are taken modulo 10, so 7 gives "07" and 123 gives "23", never a character past '9'.
std::string TwoDigits(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

std::string DefaultShortDate(const LocalDateTime& t) {
  return Dec(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day);
}
std::string DefaultLongTime(const LocalDateTime& t) {
  return TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second);
}

}  // namespace

std::string FormatFileDate(const RegionalSettings& regional, const LocalDateTime& when) {
  // The two formatters are independent: an empty one is replaced by its default for that half
  // alone.
  std::string text = regional.ShortDate ? regional.ShortDate(when) : DefaultShortDate(when);
  if (when.Hour != 0 || when.Minute != 0 || when.Second != 0)
    text += " " + (regional.LongTime ? regional.LongTime(when) : DefaultLongTime(when));
  return text;
}

std::string SizeLabelText(const FileFacts& facts) { return Dec(facts.Size); }

std::string DateLabelText(const FileFacts& facts, const RegionalSettings& regional) {
  return facts.HasTime ? FormatFileDate(regional, facts.LocalWrite) : std::string();
}

std::string ErrorsLabelText(const RunOutcome& end) {
  // Widened to 64 bits before the stop is added.
  return Dec(int64_t{end.ErrorCount} + (end.Result.Completed ? 0 : 1));
}

std::string WarningsLabelText(const RunOutcome& end) {
  return end.Result.Completed ? Dec(end.WarningCount) : std::string();
}

}  // namespace quillet
