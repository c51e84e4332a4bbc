/*
 * Builds the text of --explain from the message catalogue. The entry found for the code gives the
 * description and the source; a pass over all the templates then collects the messages that carry
 * the code.
 */
#include "cli/Explain.h"

#include "engine/MessageCatalogue.h"

namespace quillet::cli {

namespace {

constexpr const char* kSeverityNames[4] = {"error", "warning", "notice", "info"};

// "PNG 5.5" is a section of the PNG standard, third edition (W3C, 2025); the others name themselves.
std::string SourceText(std::string_view source) {
  if (source.empty()) return "this check (no standard states the rule)";
  std::string text(source);
  // Must be tested before "PNG ", which also matches these sources.
  if (source.starts_with("PNG extensions ")) return text + " (the registry of PNG extension chunks)";
  if (source.starts_with("PNG ")) return text + " (PNG standard, third edition)";
  if (source.starts_with("RFC 1950")) return text + " (the zlib format)";
  if (source.starts_with("RFC 1951")) return text + " (the DEFLATE format)";
  if (source.starts_with("ICC.1")) return text + " (the ICC profile format)";
  return text;
}

}  // namespace

std::string ExplainText(std::string_view code) {
  const MessageEntry* entry = FindMessageEntry(code);
  if (entry == nullptr) return {};
  std::string text;
  text += entry->Code;
  text += ": ";
  text += entry->Description;
  text += "\nSource: ";
  text += SourceText(entry->Source);
  text += "\nMessages:\n";
  bool any = false;
  for (const MessageTemplate& t : MessageTemplates()) {
    if (t.Code != entry->Code) continue;
    any = true;
    std::string severities;
    // Bit s of Severities stands for kSeverityNames[s]: a value of 3 gives "error/warning".
    for (int s = 0; s < 4; ++s)
      if ((t.Severities >> s) & 1u) severities += std::string(severities.empty() ? "" : "/") + kSeverityNames[s];
    text += "  " + severities + ": " + ShownPattern(t.Pattern) + "\n";
  }
  // A code without a template has no fixed wording, so this line stands in for the list.
  if (!any) text += "  info: \"...\" (the text as it is in the file, in quotes)\n";
  return text;
}

}  // namespace quillet::cli
