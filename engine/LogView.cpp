/*
 * Turns a chain of chunk records into log lines: VisitLogLines passes each record through a
 * LogFilter, and BuildLogLines collects what it is handed as strings with prefix and text joined.
 */
#include "engine/LogView.h"

namespace quillet {

const char* LogPrefix(uint8_t severity) {
  switch (severity) {
    case SevError: return "Error: ";
    case SevWarning: return "Warning: ";
    default: return "";
  }
}

void VisitLogLines(const tChunk* shown, uint16_t filterMask, const LogLineVisitor& line) {
  const LogFilter filter(filterMask);
  bool anyShown = false;
  for (const tChunk* record = shown; record != nullptr; record = record->Next) {
    // Record stands left of || so that it runs even when anyShown is already true.
    anyShown = filter.Record(record->Messages, anyShown, [&line](const LogLine& l) { line(l.Prefix, l.Text); }) || anyShown;
    if (!filter.WalksOn()) break;
  }
}

std::vector<std::string> BuildLogLines(const tChunk* shown, uint16_t filterMask) {
  std::vector<std::string> lines;
  VisitLogLines(shown, filterMask,
                [&lines](std::string_view prefix, std::string_view text) { lines.push_back(std::string(prefix).append(text)); });
  return lines;
}

}  // namespace quillet
