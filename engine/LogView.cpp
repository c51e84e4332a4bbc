/*
 * Walks the chunk list once and hands each selected message to a callback, so the vector builder
 * only supplies a callback that joins prefix and text.
 */
#include "engine/LogView.h"

#include "engine/Chunk.h"

namespace quillet {

const char* LogPrefix(uint8_t severity) {
  switch (severity) {
    case SevError: return "Error: ";
    case SevWarning: return "Warning: ";
    default: return "";
  }
}

void VisitLogLines(const tChunk* shown, uint16_t filterMask, const LogLineVisitor& line) {
  bool anyShown = false;
  bool separatorDue = false;
  auto matches = [filterMask](const Message& m) { return m.Severity < 16 && ((filterMask >> m.Severity) & 1u) != 0; };
  // With all four severity bits set, a chunk counts as shown as soon as it has one message, so its
  // messages need no scan.
  const bool everySeverity = (filterMask & 15u) == 15u;
  for (const tChunk* record = shown; record != nullptr; record = record->Next) {
    bool hasMatch = everySeverity && !record->Messages.empty();
    if (!everySeverity)
      for (const Message& m : record->Messages) hasMatch = hasMatch || matches(m);
    bool first = true;
    for (const Message& m : record->Messages) {
      if (matches(m) || (first && hasMatch)) {
        if (separatorDue) {
          line("", LogSeparator);
          separatorDue = false;
        }
        line(LogPrefix(m.Severity), m.Text);
      }
      first = false;
    }
    anyShown = anyShown || hasMatch;
    if ((filterMask & 16u) == 0) break;
    // The separator is only marked as due here and written ahead of the next line shown, so chunks
    // without a match add none and the last group has none after it.
    separatorDue = anyShown;
  }
}

std::vector<std::string> BuildLogLines(const tChunk* shown, uint16_t filterMask) {
  std::vector<std::string> lines;
  VisitLogLines(shown, filterMask,
                [&lines](std::string_view prefix, std::string_view text) { lines.push_back(std::string(prefix).append(text)); });
  return lines;
}

}  // namespace quillet
