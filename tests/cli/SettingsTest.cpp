// The PNG3 mode as a user's default: QUILLET_PNG3, the desktop program's settings file, and
// --png3 / --no-png3 for one run; the hint when a file has chunks only that mode checks.
#include "cli/Settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/CliHarness.h"
#include "tests/support/PngBuilder.h"

namespace quillet::cli::test {
namespace {

TEST(CliSettings, TheDefaultComesFromTheEnvironmentThenTheDesktopSettings) {
  EXPECT_EQ(SettingsPath("/x/config", "/home/u"), "/x/config/Quillet/Quillet.conf");
  EXPECT_EQ(SettingsPath("", "/home/u"), "/home/u/.config/Quillet/Quillet.conf");
  EXPECT_EQ(SettingsPath("relative", "/home/u"), "/home/u/.config/Quillet/Quillet.conf");
  EXPECT_EQ(SettingsPath(nullptr, nullptr), "");

  const std::string dir = ::testing::TempDir() + "quillet-settings";
  std::filesystem::create_directories(dir);
  const std::string on = dir + "/on.conf", off = dir + "/off.conf", other = dir + "/other.conf";
  std::ofstream(on) << "[General]\r\nRecentFiles=/a.png, /b.png\r\nPng3Mode=true\r\n";
  std::ofstream(off) << "[General]\nPng3Mode = false\n";
  // The key in another section is not the option.
  std::ofstream(other) << "[Windows]\nPng3Mode=true\n[General]\nRecentFiles=\n";
  struct Row {
    const char* Environment;
    std::string Settings;
    bool Png3;
  };
  const Row rows[] = {
      {nullptr, on, true},        {nullptr, off, false},     {nullptr, other, false},
      {nullptr, dir + "/none", false}, {"1", off, true},     {"yes", "", true},
      {"0", on, false},           {"False", on, false},      {"", on, true},  // an empty variable says nothing
      {"maybe", off, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(DefaultPng3(r.Environment, r.Settings), r.Png3) << (r.Environment ? r.Environment : "(unset)") << " " << r.Settings;
  EXPECT_EQ(ReadSetting(on, "RecentFiles"), "/a.png, /b.png");
  EXPECT_EQ(ReadSetting(on, "Missing"), std::nullopt);
}

TEST(CliSettings, TheProgramTakesTheDefaultAndSaysOnceWhatItLeavesUnchecked) {
  const std::string anim = QUILLET_SOURCE_DIR "/samples/anim.png";
  const std::string hint = "quillet-cli: " + anim +
                           " has chunks that only the PNG Third Edition mode checks (acTL, fcTL, fdAT): --png3 checks "
                           "them, QUILLET_PNG3=1 makes it the default\n";
  const std::string dir = ::testing::TempDir() + "quillet-xdg";
  std::filesystem::create_directories(dir + "/Quillet");
  std::ofstream(dir + "/Quillet/Quillet.conf") << "[General]\nPng3Mode=true\n";
  const char* oldXdg = getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  unsetenv("QUILLET_PNG3");
  setenv("XDG_CONFIG_HOME", (dir + "/elsewhere").c_str(), 1);

  // Classic: the hint once, after the first such file, and never for -q or JSON.
  CliResult text = RunCli({"--log=none", "--no-totals", anim, anim});
  EXPECT_EQ(text.Err, hint);
  EXPECT_EQ(RunCli({"-q", anim}).Err, "");
  EXPECT_EQ(RunCli({"--json", anim}).Err, "");
  EXPECT_EQ(RunCli({"--oneline", anim}).Err, hint);
  EXPECT_EQ(RunCli({"-q", anim}).Out, anim + ": chunks=8 errors=0 warnings=1\n");

  // The desktop program's option, then the environment over it, then the command line over both.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  EXPECT_EQ(RunCli({"-q", anim}).Out, anim + ": chunks=8 errors=1 warnings=0\n");
  const CliResult png3Text = RunCli({"--log=none", anim});
  EXPECT_EQ(png3Text.Err, "");
  setenv("QUILLET_PNG3", "0", 1);
  EXPECT_EQ(RunCli({"-q", anim}).Out, anim + ": chunks=8 errors=0 warnings=1\n");
  EXPECT_EQ(RunCli({"-q", "--png3", anim}).Out, anim + ": chunks=8 errors=1 warnings=0\n");
  setenv("QUILLET_PNG3", "1", 1);
  EXPECT_EQ(RunCli({"-q", "--no-png3", anim}).Out, anim + ": chunks=8 errors=0 warnings=1\n");
  EXPECT_EQ(RunCli({"--png3", "--no-png3", anim}).Status, 64);

  unsetenv("QUILLET_PNG3");
  if (oldXdg != nullptr)
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quillet::cli::test
