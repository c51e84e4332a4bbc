// Colour for the text and summary output on a terminal. The writers of the output colour each
// part by what it is (a message's severity, a chunk's heading, a count) while they write it;
// nothing reads a written line back, so no file name or text of a file can take a colour.
#pragma once
#include <string>
#include <string_view>

namespace quillet::cli {

enum class ColorMode { Auto, Always, Never };

// Auto colours a terminal unless NO_COLOR is set to something or TERM is "dumb"; Always colours
// even a pipe. JSON is never coloured: the caller does not ask.
bool UseColor(ColorMode mode, bool terminal, const char* noColor, const char* term);

// What a coloured part is.
enum class Paint {
  Error,    // the "Error:" of a log line, a non-zero error count, the fatal text of a summary
  Warning,  // the "Warning:" of a log line, a non-zero warning count
  Heading,  // a chunk's heading line in the log
};

// Appends `text`, in the colour of `paint` when `on`, else as it is. The text is escaped for the
// terminal already.
void AppendPainted(std::string& out, Paint paint, std::string_view text, bool on);

}  // namespace quillet::cli
