/*
 * Decides whether output is coloured, and wraps a piece of text in terminal escape sequences.
 * AppendPainted gets that decision as a flag and looks at neither the terminal nor the environment
 * itself.
 */
#include "cli/Color.h"

#include <cstring>

namespace quillet::cli {

namespace {

constexpr std::string_view kRed = "\x1B[1;31m";
constexpr std::string_view kYellow = "\x1B[1;33m";
constexpr std::string_view kBold = "\x1B[1m";
constexpr std::string_view kReset = "\x1B[0m";

}  // namespace

bool UseColor(ColorMode mode, bool terminal, const char* noColor, const char* term) {
  switch (mode) {
    case ColorMode::Always: return true;
    case ColorMode::Never: return false;
    case ColorMode::Auto: break;
  }
  if (!terminal) return false;
  // An empty NO_COLOR counts as unset, so only a non-empty value turns the colour off.
  if (noColor != nullptr && *noColor != '\0') return false;
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

void AppendPainted(std::string& out, Paint paint, std::string_view text, bool on) {
  if (!on) {
    out += text;
    return;
  }
  switch (paint) {
    case Paint::Error: out += kRed; break;
    case Paint::Warning: out += kYellow; break;
    case Paint::Heading: out += kBold; break;
  }
  out += text;
  out += kReset;
}

}  // namespace quillet::cli
