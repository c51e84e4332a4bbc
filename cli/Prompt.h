// How the engine's ContinuePrompt is answered on the command line.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>

namespace quillet::cli {

enum class PromptMode { Ask, Yes, No };

// Answers one ContinuePrompt of the check of `file` (the name the output shows).
using Prompter = std::function<bool(const std::string& file, const std::string& text)>;

// Yes and No answer without asking. Ask writes the file name, the text and "Try to continue
// decoding? [y/n] " to `out` and reads a line from `in`: y or yes continues, n or no stops, end
// of input stops (as closing the box does), anything else asks again. Questions from several
// threads are asked one at a time; the streams must outlive the prompter.
Prompter MakePrompter(PromptMode mode, std::istream& in, std::ostream& out);

}  // namespace quillet::cli
