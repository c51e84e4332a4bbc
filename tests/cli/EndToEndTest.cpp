// The built quillet-cli program: options, exit statuses, prompts, argument order.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/cli/CliHarness.h"

namespace quillet::cli::test {
namespace {

using quillet::test::PngBuilder;
using quillet::test::TempFile;

const Bytes kData = {1, 2, 3};

struct Files {
  TempFile Clean{PngBuilder().Signature().Chunk("abCd", kData).Get(), "clean.png"};
  TempFile BadCrc{PngBuilder().Signature().ChunkBadCrc("abCd", kData).Get(), "badcrc.png"};
  TempFile Short{Bytes{0x89, 'P', 'N'}, "short.png"};
  TempFile Critical{PngBuilder().Signature().Chunk("ABCD", kData).Chunk("abCd").Get(), "critical.png"};
};

TEST(CliProgram, ExitStatuses) {
  Files f;
  struct Case {
    std::vector<std::string> Args;
    int Status;
  };
  const Case cases[] = {
      {{f.Clean.Path()}, 0},
      {{f.BadCrc.Path()}, 1},
      {{f.Short.Path()}, 2},
      {{"/nonexistent/x.png"}, 2},
      {{f.Short.Path(), f.BadCrc.Path(), f.Clean.Path()}, 2},  // 2 wins over 1
      {{"-q", f.Clean.Path(), f.BadCrc.Path()}, 1},
      {{"--json", "-j", "2", f.Clean.Path(), f.Clean.Path()}, 0},
      {{}, 64},
      {{"--bogus", f.Clean.Path()}, 64},
      {{"--log=some", f.Clean.Path()}, 64},
      {{"--chunk=0", f.Clean.Path()}, 64},
      {{"-j", "0", f.Clean.Path()}, 64},
      {{"--json", "-q", f.Clean.Path()}, 64},
      {{"--chunk=1", "--log=errors", f.Clean.Path()}, 64},
      {{"--prompt=maybe", f.Clean.Path()}, 64},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.Args) shown += a + " ";
    const CliResult r = RunCli(c.Args);
    EXPECT_EQ(r.Status, c.Status) << shown << "\n" << r.Err;
  }
}

TEST(CliProgram, AnOutputThatCannotBeWrittenIsNoSuccess) {
  Files f;
  const std::string command = std::string(QUILLET_CLI_PATH) + " " + f.Clean.Path() + " >/dev/full 2>/dev/null";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 74);
}

TEST(CliProgram, HelpAndVersion) {
  const CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.Status, 0);
  for (const char* part : {"Usage:", "--json", "--log", "--chunk", "--grid", "--prompt", "--jobs", "--quiet",
                           "--recursive", "--all-files", "--follow", "--files-from", "--null", "--problems",
                           "--color", "--no-totals", "--no-progress",
                           "Exit status:", "64"})
    EXPECT_NE(help.Out.find(part), std::string::npos) << part;
  const CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("quillet-cli ", 0), 0u) << version.Out;
}

TEST(CliProgram, TextOutputOfTwoFilesWithTheFatalTextOnStderr) {
  Files f;
  const CliResult r = RunCli({"--log=errors", f.Short.Path(), f.BadCrc.Path()});
  EXPECT_EQ(r.Status, 2);
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 14u) << r.Out;
  EXPECT_EQ(lines[0], "File: " + f.Short.Path());
  EXPECT_EQ(lines[1], "Size: 3");
  EXPECT_EQ(lines[3], "Errors: 1");
  EXPECT_EQ(lines[4], "Warnings: ");
  EXPECT_EQ(lines[5], "");  // between the files
  EXPECT_EQ(lines[6], "File: " + f.BadCrc.Path());
  EXPECT_EQ(lines[9], "Errors: 1");
  EXPECT_EQ(lines[10], "Warnings: 0");
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], "*** Chunk #1:");
  EXPECT_EQ(lines[13].rfind("Error: CRC fails (computed: ", 0), 0u);
  EXPECT_EQ(r.Err, "quillet-cli: " + f.Short.Path() + ": Premature EOF, or read error!\n"
                   "quillet-cli: 2 files, 2 with errors, 0 with warnings, 1 ended early\n");
}

TEST(CliProgram, PromptModes) {
  Files f;
  const std::string question = "Try to continue decoding? [y/n] ";
  struct Case {
    std::vector<std::string> Args;
    std::string Input;
    bool Continued;
    bool Asked;
  };
  const Case cases[] = {
      {{}, "n\n", true, false},  // stdin is no terminal: yes, and stdin is not read
      {{"--prompt=yes"}, "", true, false},
      {{"--prompt=no"}, "", false, false},
      {{"--prompt=ask"}, "n\n", false, true},
      {{"--prompt=ask"}, "x\ny\n", true, true},
      {{"--prompt=ask"}, "", false, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"--json", f.Critical.Path()});
    const CliResult r = RunCli(args, c.Input);
    const auto j = nlohmann::json::parse(r.Out);
    ASSERT_EQ(j["prompts"].size(), 1u) << c.Input;
    EXPECT_EQ(j["prompts"][0]["answer"], c.Continued) << c.Input;
    EXPECT_EQ(j["chunks"].size(), c.Continued ? 2u : 1u) << c.Input;
    EXPECT_EQ(r.Status, c.Continued ? 1 : 2) << c.Input;
    EXPECT_EQ(r.Err.find("quillet-cli: " + f.Critical.Path() +
                         ":\nUnknown critical chunk!\nNote that a standard PNG decoder\nwould give up now.\n" + question) !=
                  std::string::npos,
              c.Asked)
        << r.Err;
  }
}

TEST(CliProgram, ParallelChecksKeepArgumentOrder) {
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<std::string> args = {"--json", "-j", "4"};
  for (int i = 0; i < 12; ++i) {
    PngBuilder b;
    b.Signature();
    for (int k = 0; k < (12 - i) * 50; ++k) b.Chunk("abCd", kData);  // the first files are the biggest
    files.push_back(std::make_unique<TempFile>(b.Get(), "f" + std::to_string(i) + ".png"));
    args.push_back(files.back()->Path());
  }
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.Status, 0) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto j = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(j["file"], files[i]->Path());
    EXPECT_EQ(j["chunks"].size(), (12 - i) * 50);
  }
}

}  // namespace
}  // namespace quillet::cli::test
