/*
 * Finds the default for Png3 mode: the environment's text wins, then the Png3Mode key of the
 * settings file, and otherwise it is off. A text that is no known switch word counts as absent, so
 * a mistyped environment value falls through to the file.
 */
#include "cli/Settings.h"

#include <fstream>

namespace quillet::cli {

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

std::string SettingsPath(const char* xdgConfigHome, const char* home) {
  // As Qt's QSettings finds its native file on Linux (organization and application "Quillet").
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/Quillet/Quillet.conf";
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/Quillet/Quillet.conf";
  return {};
}

std::optional<std::string> ReadSetting(const std::string& path, const std::string& key) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path);
  std::string line;
  bool general = false;
  while (std::getline(in, line)) {
    const std::string_view text = Trimmed(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text.front() == '[') {
      general = text == "[General]";
      continue;
    }
    const std::size_t eq = text.find('=');
    // Only keys under [General] count, and the first match wins. The key is compared exactly, case
    // included, unlike the switch words.
    if (!general || eq == std::string_view::npos || Trimmed(text.substr(0, eq)) != key) continue;
    std::string_view value = Trimmed(text.substr(eq + 1));
    // The size test keeps a lone quote from being taken as both ends. One pair is removed, and
    // escapes inside are left as written.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<bool> ParseSwitch(std::string_view text) {
  text = Trimmed(text);
  for (std::string_view yes : {"1", "true", "yes", "on"})
    if (SameWord(text, yes)) return true;
  for (std::string_view no : {"0", "false", "no", "off"})
    if (SameWord(text, no)) return false;
  return std::nullopt;
}

bool DefaultPng3(const char* environment, const std::string& settingsPath) {
  if (environment != nullptr)
    if (const std::optional<bool> on = ParseSwitch(environment)) return *on;
  if (const std::optional<std::string> value = ReadSetting(settingsPath, "Png3Mode"))
    if (const std::optional<bool> on = ParseSwitch(*value)) return *on;
  return false;
}

}  // namespace quillet::cli
