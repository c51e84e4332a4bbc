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

std::vector<std::string> BuildLogLines(const tChunk* shown, uint16_t filterMask) {
  std::vector<std::string> lines;
  bool anyShown = false;
  bool separatorDue = false;
  auto matches = [filterMask](const Message& m) { return m.Severity < 16 && ((filterMask >> m.Severity) & 1u) != 0; };
  for (const tChunk* record = shown; record != nullptr; record = record->Next) {
    bool hasMatch = false;
    for (const Message& m : record->Messages) hasMatch = hasMatch || matches(m);
    bool first = true;
    for (const Message& m : record->Messages) {
      if (matches(m) || (first && hasMatch)) {
        if (separatorDue) {
          lines.emplace_back(LogSeparator);
          separatorDue = false;
        }
        lines.push_back(std::string(LogPrefix(m.Severity)).append(m.Text));
      }
      first = false;
    }
    anyShown = anyShown || hasMatch;
    if ((filterMask & 16u) == 0) break;
    separatorDue = anyShown;
  }
  return lines;
}

}  // namespace quillet
