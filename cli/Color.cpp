/*
 * Wraps parts of finished output lines in terminal colour sequences, after UseColor has settled
 * whether to colour. Apply collects pieces until a line end arrives and passes the whole line to
 * ColorLine, since a prefix or count may be split between pieces. Finish must follow the last
 * Apply, or an unterminated last line is lost.
 */
#include "cli/Color.h"

#include <cstring>

namespace quillet::cli {

namespace {

constexpr std::string_view kRed = "\x1B[1;31m";
constexpr std::string_view kYellow = "\x1B[1;33m";
constexpr std::string_view kBold = "\x1B[1m";
constexpr std::string_view kReset = "\x1B[0m";

std::string Wrap(std::string_view color, std::string_view text) {
  std::string out;
  out.reserve(color.size() + text.size() + kReset.size());
  return out.append(color).append(text).append(kReset);
}

// In a summary line "NAME: chunks=N errors=E warnings=W [fatal="TEXT"]", colours `key` and its
// value when the value is not 0. The last match counts: the name may hold the same text.
void ColorCount(std::string& line, std::string_view key, std::string_view color) {
  std::size_t at = line.rfind(key);
  if (at == std::string::npos) return;
  ++at;  // the blank before the key stays as it is
  key.remove_prefix(1);
  std::size_t end = at + key.size();
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  // With " errors=12" the span "errors=12" is coloured; a lone "0" or a key without digits stays
  // plain.
  if (end == at + key.size() || (end - at - key.size() == 1 && line[end - 1] == '0')) return;
  line.replace(at, end - at, Wrap(color, std::string_view(line).substr(at, end - at)));
}

}  // namespace

bool UseColor(ColorMode mode, bool terminal, const char* noColor, const char* term) {
  switch (mode) {
    case ColorMode::Always: return true;
    case ColorMode::Never: return false;
    case ColorMode::Auto: break;
  }
  if (!terminal) return false;
  if (noColor != nullptr && *noColor != '\0') return false;
  // An unset TERM does not prevent colour.
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string LineColorizer::ColorLine(std::string_view line) const {
  if (!summary_) {
    // The blank after the colon is kept, as substr(6) starts at it.
    if (line.starts_with("Error: ")) return Wrap(kRed, "Error:").append(line.substr(6));
    if (line.starts_with("Warning: ")) return Wrap(kYellow, "Warning:").append(line.substr(8));
    if (line.starts_with("*** Chunk #")) return Wrap(kBold, line);
    return std::string(line);
  }
  std::string out(line);
  {
    const std::size_t fatal = out.rfind(" fatal=\"");
    // The fatal part is split off before the counts are sought, so that text like " errors=5"
    // inside the message is not taken for the count.
    if (fatal != std::string::npos) out.replace(fatal + 1, std::string::npos, Wrap(kRed, out.substr(fatal + 1)));
    const std::string head = fatal != std::string::npos ? out.substr(0, fatal) : out;
    std::string colored = head;
    ColorCount(colored, " errors=", kRed);
    ColorCount(colored, " warnings=", kYellow);
    // The colouring of the fatal part left the first head.size() bytes of out unchanged, so the
    // uncoloured length is the right one to replace.
    out.replace(0, head.size(), colored);
  }
  return out;
}

std::string LineColorizer::Apply(std::string_view piece) {
  std::string out;
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(piece);
      break;
    }
    partial_.append(piece.substr(0, end));
    out += ColorLine(partial_);
    // The line end goes after the reset sequence, so no colour runs into the next line.
    out += '\n';
    partial_.clear();
    piece.remove_prefix(end + 1);
  }
  return out;
}

std::string LineColorizer::Finish() {
  if (partial_.empty()) return {};
  std::string out = ColorLine(partial_);
  partial_.clear();
  return out;
}

}  // namespace quillet::cli
