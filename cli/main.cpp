// quillet-cli: checks PNG files from the command line, with the engine of the desktop program.
// The options are parsed into a config, the config is validated, then run (cli/Config.h).
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/Config.h"
#include "cli/Settings.h"

int main(int argc, char** argv) {
  using namespace quillet::cli;
  std::setlocale(LC_ALL, "");
  // A file grown to the size limit (ulimit -f) makes the write fail instead of ending the
  // program: output that waits in a temporary file then stays in memory, and a full output
  // file ends the run with status 74 after its last complete line.
  std::signal(SIGXFSZ, SIG_IGN);

  Config config;
  if (const auto done = ParseCommandLine(argc, argv, config)) return static_cast<int>(*done);
  if (!config.Png3Given)
    config.Png3 = DefaultPng3(std::getenv("QUILLET_PNG3"), SettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  if (const std::string usage = ValidateConfig(config); !usage.empty()) {
    std::fputs(("quillet-cli: " + usage + "\nRun with --help for more information.\n").c_str(), stderr);
    return static_cast<int>(ExitStatus::Usage);
  }
  return static_cast<int>(RunConfig(config));
}
