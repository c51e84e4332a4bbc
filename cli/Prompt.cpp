/*
 * Turns a PromptMode into a callable that answers a yes/no question: two modes give a fixed
 * answer, and the third runs a read loop on the given streams. A reply line is trimmed and
 * lowercased before it is compared, so " YES\r" counts as yes.
 */
#include "cli/Prompt.h"

#include <istream>
#include <memory>
#include <mutex>
#include <ostream>

#include "report/Text.h"

namespace quillet::cli {

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

}  // namespace

Prompter MakePrompter(PromptMode mode, std::istream& in, std::ostream& out) {
  switch (mode) {
    case PromptMode::Yes: return [](const std::string&, const std::string&) { return true; };
    case PromptMode::No: return [](const std::string&, const std::string&) { return false; };
    case PromptMode::Ask: break;
  }
  // A std::function copies its target, so the mutex sits behind a shared_ptr: copies of the
  // returned prompter all lock the same one. It is held until an answer is found, which keeps one
  // question's text and its replies together.
  auto lock = std::make_shared<std::mutex>();
  return [lock, &in, &out](const std::string& file, const std::string& text) {
    std::lock_guard<std::mutex> guard(*lock);
    out << "quillet-cli: " << DisplayName(file) << ":\n" << DisplayPromptText(text) << '\n';
    for (;;) {
      out << "Try to continue decoding? [y/n] " << std::flush;
      std::string line;
      if (!std::getline(in, line)) {
        out << '\n' << std::flush;
        return false;
      }
      const std::string answer = Lower(Trim(line));
      if (answer == "y" || answer == "yes") return true;
      if (answer == "n" || answer == "no") return false;
    }
  };
}

}  // namespace quillet::cli
