// Colour for the text and summary output on a terminal.
#pragma once
#include <string>
#include <string_view>

namespace quillet::cli {

enum class ColorMode { Auto, Always, Never };

// Auto colours a terminal unless NO_COLOR is set to something or TERM is "dumb"; Always colours
// even a pipe. JSON is never coloured: the caller does not ask.
bool UseColor(ColorMode mode, bool terminal, const char* noColor, const char* term);

// Adds colour to the output line by line: the "Error:" and "Warning:" of log lines, the chunk
// headings, and in summary lines the non-zero error and warning counts and the fatal text.
// Pieces may end inside a line; the state carries over. The texts it sees are already escaped
// for the terminal, so no byte of a checked file can pass for a colour sequence.
class LineColorizer {
 public:
  // `summary`: the lines are the one-line-per-file summaries of -q, else the text output.
  explicit LineColorizer(bool summary) : summary_(summary) {}
  std::string Apply(std::string_view piece);
  // The rest of a last line that has no line end, coloured.
  std::string Finish();

 private:
  std::string ColorLine(std::string_view line) const;
  bool summary_;
  std::string partial_;  // the start of a line whose end has not come yet
};

}  // namespace quillet::cli
