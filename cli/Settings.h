// The user's default for the PNG Third Edition mode, shared with the desktop program: the
// environment (QUILLET_PNG3) or the desktop program's settings file, which is read here without
// Qt. --png3 and --no-png3 decide for one run.
#pragma once
#include <optional>
#include <string>

namespace quillet::cli {

// The desktop program's settings file: $XDG_CONFIG_HOME/Quillet/Quillet.conf, or
// $HOME/.config/Quillet/Quillet.conf; empty when neither variable is set.
std::string SettingsPath(const char* xdgConfigHome, const char* home);

// The value of `key` in the [General] section of a settings file in the INI form Qt writes;
// nothing when the file or the key is not there.
std::optional<std::string> ReadSetting(const std::string& path, const std::string& key);

// A yes or no as the environment and the settings file write it (1, true, yes, on / 0, false,
// no, off, in any case); nothing for anything else, an empty text included.
std::optional<bool> ParseSwitch(std::string_view text);

// The PNG3 mode when the command line says nothing: QUILLET_PNG3 when it says yes or no, else
// the settings file's Png3Mode, else off.
bool DefaultPng3(const char* environment, const std::string& settingsPath);

}  // namespace quillet::cli
