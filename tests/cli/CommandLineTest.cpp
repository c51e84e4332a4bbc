// The options into a config, and the rules between options, without running a check.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <string>
#include <vector>

#include "cli/Config.h"
#include "engine/LogView.h"

namespace quillet::cli {
namespace {

// The program name goes in first because argv[0] is not an option. It must be inserted before the
// pointers are taken, since an insert can move the strings they point into; args is this
// function's own copy and outlives the call. An empty result means the config was filled and the
// run may go on.
std::optional<ExitStatus> Parse(std::vector<std::string> args, Config& config) {
  args.insert(args.begin(), "quillet-cli");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), config);
}

TEST(CliCommandLine, OptionsBecomeTheConfig) {
  Config config;
  ASSERT_FALSE(Parse({"--log=errors", "--grid", "--color=never", "--prompt=no", "-j", "4", "--png3", "a.png"}, config));
  EXPECT_EQ(config.Files, std::vector<std::string>{"a.png"});
  EXPECT_EQ(config.Output.Format, OutputFormat::Text);
  EXPECT_EQ(config.Output.LogMask, MaskErrorsOnly);
  EXPECT_TRUE(config.Output.Grid);
  EXPECT_EQ(config.Color, ColorMode::Never);
  EXPECT_EQ(config.Prompt, PromptMode::No);
  EXPECT_EQ(config.Jobs, 4);
  EXPECT_TRUE(config.Png3);
  // -j 0: one job per core.
  Config cores;
  ASSERT_FALSE(Parse({"-j", "0", "a.png"}, cores));
  // hardware_concurrency may return 0 when the core count is unknown, so the expected value is
  // clamped: 0 gives 1 job, and 300 cores would give 256.
  EXPECT_EQ(cores.Jobs, static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 256u)));

  Config json;
  ASSERT_FALSE(Parse({"--json", "b.png"}, json));
  EXPECT_EQ(json.Output.Format, OutputFormat::Json);
  EXPECT_EQ(json.Prompt, PromptMode::Yes);
  Config none;
  // No log is a separate switch, not an empty LogMask.
  ASSERT_FALSE(Parse({"--log=none", "b.png"}, none));
  EXPECT_FALSE(none.Output.ShowLog);
}

TEST(CliCommandLine, ParseErrorsAndTheRulesBetweenOptions) {
  Config excluded;
  // The parser prints its complaint itself; capturing it keeps the test log quiet, and the text is
  // dropped.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Parse({"--json", "-q", "a.png"}, excluded), ExitStatus::Usage);
  testing::internal::GetCapturedStderr();

  struct Case {
    std::vector<std::string> Args;
    std::string Usage;  // empty: the config runs
  };
  // Each of these parses on its own terms; the conflict shows only once the whole config is known,
  // so ValidateConfig reports it as text.
  const Case cases[] = {
      {{"a.png"}, ""},
      {{"-", "a.png"}, ""},
      {{"-", "-"}, "standard input (-) can be checked only once"},
      {{"-", "--files-from=-"}, "standard input cannot be both a PNG file (-) and the file list"},
      {{"--prompt=ask", "-"}, "--prompt=ask reads its answers from standard input, which holds the input"},
      {{"--prompt=ask", "--files-from=-"}, "--prompt=ask reads its answers from standard input, which holds the input"},
      {{"-0", "a.png"}, "-0 needs --files-from"},
      {{"-0", "--files-from=list"}, ""},
      {{}, "no file to check: name files, directories with -r, or a list with --files-from"},
      {{"--explain", "crc-mismatch"}, ""},
      {{"--explain=text-line"}, ""},
      {{"--explain", "crc-fails"}, "unknown message code 'crc-fails' (docs/messages.md lists them)"},
      {{"--explain", ""}, "unknown message code '' (docs/messages.md lists them)"},
      {{"--explain", "crc-ok", "a.png"}, "--explain takes no files"},
  };
  for (const Case& c : cases) {
    // A fresh config per case, so that files or flags of one case cannot leak into the next.
    Config config;
    ASSERT_FALSE(Parse(c.Args, config));
    EXPECT_EQ(ValidateConfig(config), c.Usage) << testing::PrintToString(c.Args);
  }
}

}  // namespace
}  // namespace quillet::cli
