// The built quillet-cli program: options, exit statuses, prompts, argument order.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>

#include "QuilletVersion.h"
#include "cli/Regional.h"
#include "tests/cli/CliHarness.h"

namespace quillet::cli::test {
namespace {

using quillet::test::PngBuilder;
using quillet::test::TempFile;

// Filler for chunks whose contents do not matter. In PNG the case of a type's first letter decides
// its class: abCd is ancillary, ABCD critical.
const Bytes kData = {1, 2, 3};

// One fixture for each kind of outcome. Clean has 4 chunks and no errors; BadCrc has one chunk and
// two errors, the CRC and the missing IEND; Short breaks off inside the signature, which is fatal.
// Critical makes the checker ask whether to go on, and its second chunk shows whether it did.
struct Files {
  TempFile Clean{PngBuilder().Signature().SmallImage().Get(), "clean.png"};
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
  // Over several files the highest of 0 to 3 is the exit status, wherever in the list the file
  // stands. Usage errors give 64 even though the file named is a clean one.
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
      {{"-j", "0", f.Clean.Path()}, 0},  // as many jobs as cores
      {{"-j", "-1", f.Clean.Path()}, 64},
      {{"--json", "-q", f.Clean.Path()}, 64},
      {{"--chunk=1", "--log=errors", f.Clean.Path()}, 64},
      {{"--chunk=4", f.Clean.Path()}, 0},
      {{"--chunk=5", f.Clean.Path()}, 3},               // the file has 4 chunks
      {{"--chunk=2", f.Short.Path(), f.BadCrc.Path()}, 3},  // 3 wins over 2
      {{"--prompt=maybe", f.Clean.Path()}, 64},
  };
  for (const Case& c : cases) {
    // The arguments joined by spaces, only to name the failing case.
    std::string shown;
    for (const std::string& a : c.Args) shown += a + " ";
    const CliResult r = RunCli(c.Args);
    EXPECT_EQ(r.Status, c.Status) << shown << "\n" << r.Err;
  }
}

// A wrong value is named with what would be right, in a line a user can read.
TEST(CliProgram, UsageErrorsSayWhatIsAllowed) {
  Files f;
  const std::pair<std::string, std::string> cases[] = {
      {"--chunk=0", "quillet-cli: --chunk: Value 0 not in range 1 to 2147483647\n"},
      {"--chunk=-2", "quillet-cli: --chunk: Value -2 not in range 1 to 2147483647\n"},
      {"--jobs=300", "quillet-cli: --jobs: Value 300 not in range 0 to 256\n"},
      {"--no-such-option", "quillet-cli: The following argument was not expected: --no-such-option\n"},
  };
  for (const auto& [arg, first] : cases) {
    const CliResult r = RunCli({arg, f.Clean.Path()});
    EXPECT_EQ(r.Status, 64) << arg;
    // Only the first line is compared, its newline included. If there is no newline, find gives
    // npos, npos + 1 wraps to 0 and the empty text fails the comparison.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1), first) << arg;
  }
}

TEST(CliProgram, AnOutputThatCannotBeWrittenIsNoSuccess) {
  Files f;
  // Writes to /dev/full fail with "no space left", so the check itself succeeds and only its
  // output is lost. The redirection needs a shell, which RunCli does not use.
  const std::string command = std::string(QUILLET_CLI_PATH) + " " + f.Clean.Path() + " >/dev/full 2>/dev/null";
  // system returns a wait status, not an exit code, so it has to be taken apart with the W macros;
  // the shell passes on the status of the command it ran.
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 74);
}

TEST(CliProgram, HelpAndVersion) {
  const CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.Status, 0);
  // Only the presence of each option is tested, so the help can be reworded freely.
  for (const char* part : {"Usage:", "--json", "--log", "--chunk", "--grid", "--prompt", "--jobs", "--quiet",
                           "--recursive", "--all-files", "--follow", "--files-from", "--null", "--problems",
                           "--color", "--no-totals", "--no-progress",
                           "Exit status:", "64"})
    EXPECT_NE(help.Out.find(part), std::string::npos) << part;
  const CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, std::string("quillet-cli ") + QUILLET_VERSION + "\n");
}

// Every code in the JSON of the samples is one --explain describes; an unknown code is a usage
// error.
TEST(CliProgram, ExplainDescribesEveryCodeTheJsonGives) {
  const CliResult json = RunCli({"--json", "--png3", QUILLET_SOURCE_DIR "/samples/anim.png", QUILLET_SOURCE_DIR "/samples/crc-error.png",
                                 QUILLET_SOURCE_DIR "/samples/truncated.png"});
  // The samples contain faulty files, so a zero status cannot be expected here; output on stdout
  // is the sign that the run worked.
  ASSERT_NE(json.Out, "") << json.Err;
  std::set<std::string> codes;
  std::istringstream lines(json.Out);
  // The JSON output holds one object per file, each on its own line, so it is parsed line by line
  // and not as one document.
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json file = nlohmann::json::parse(line);
    for (const auto& chunk : file["chunks"])
      for (const auto& m : chunk["messages"]) codes.insert(m["code"].get<std::string>());
  }
  EXPECT_EQ(codes.count("crc-mismatch"), 1u);
  // Guards the loop below, which would pass without testing anything if the samples gave no codes.
  EXPECT_GT(codes.size(), 20u);
  for (const std::string& code : codes) {
    const CliResult explained = RunCli({"--explain", code});
    EXPECT_EQ(explained.Status, 0) << code;
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(explained.Out.rfind(code + ": ", 0), 0u) << explained.Out;
    EXPECT_NE(explained.Out.find("\nSource: "), std::string::npos) << explained.Out;
  }
  const CliResult crc = RunCli({"--explain=crc-mismatch"});
  // The whole answer is pinned for one code. HEX stands where a real message has its numbers.
  EXPECT_EQ(crc.Out,
            "crc-mismatch: The CRC stored after the chunk's data differs from the one computed over its type and data.\n"
            "Source: PNG 5.5 (PNG standard, third edition)\n"
            "Messages:\n"
            "  error: CRC fails (computed: HEX, stored: HEX).\n");
  const CliResult unknown = RunCli({"--explain", "crc-fails"});
  EXPECT_EQ(unknown.Status, 64);
  EXPECT_EQ(unknown.Out, "");
  EXPECT_EQ(unknown.Err.rfind("quillet-cli: unknown message code 'crc-fails'", 0), 0u) << unknown.Err;
}

// One version number: project() in CMakeLists.txt, whence --version and the package take it, and
// the README.
TEST(CliProgram, OneVersionNumber) {
  // A file that cannot be opened reads as an empty string, so the regex_search below fails and its
  // ASSERT ends the test.
  const auto read = [](const std::string& name) {
    std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The matches point into the searched string, so cmake and readme have to be named variables
  // that live as long as m is read.
  std::smatch m;
  const std::string cmake = read("CMakeLists.txt");
  ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(Quillet VERSION ([0-9.]+))")));
  EXPECT_EQ(m[1].str(), QUILLET_VERSION);
  const std::string readme = read("README.md");
  // The group is greedy and also accepts dots, but the pattern needs a dot after it: from "1.2.3."
  // the group gives the last dot back and holds 1.2.3.
  ASSERT_TRUE(std::regex_search(readme, m, std::regex(R"(This is version ([0-9.]+)\.)")));
  EXPECT_EQ(m[1].str(), QUILLET_VERSION);
}

TEST(CliProgram, TextOutputOfTwoFilesWithTheFatalTextOnStderr) {
  Files f;
  const CliResult r = RunCli({"--log=errors", f.Short.Path(), f.BadCrc.Path()});
  EXPECT_EQ(r.Status, 2);
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 15u) << r.Out;
  EXPECT_EQ(lines[0], "File: " + f.Short.Path());
  EXPECT_EQ(lines[1], "Size: 3");
  EXPECT_EQ(lines[3], "Errors: 1");
  // No number here, unlike the 0 of the second file: the check ended early, so the warnings were
  // not counted to the end.
  EXPECT_EQ(lines[4], "Warnings: ");
  EXPECT_EQ(lines[5], "");  // between the files
  EXPECT_EQ(lines[6], "File: " + f.BadCrc.Path());
  EXPECT_EQ(lines[9], "Errors: 2");
  EXPECT_EQ(lines[10], "Warnings: 0");
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], "*** Chunk #1:");
  EXPECT_EQ(lines[13].rfind("Error: CRC fails (computed: ", 0), 0u);
  EXPECT_EQ(lines[14], "Error: Missing IEND chunk.");
  // A file that ended early is counted as such and not among those with errors, although its own
  // label says "Errors: 1"; hence 1 and 1 here, not 2 and 1.
  EXPECT_EQ(r.Err, "quillet-cli: " + f.Short.Path() + ": Premature EOF, or read error!\n"
                   "quillet-cli: 2 files, 1 with errors, 0 with warnings, 1 ended early\n");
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
  // With ask, a line that is neither y nor n is passed over and the next one read: "x", then "y",
  // continues. End of input counts as no, so a run without answers stops instead of waiting.
  const Case cases[] = {
      {{}, "n\n", true, false},  // yes by default, and stdin is not read
      {{"--prompt=yes"}, "", true, false},
      {{"--prompt=no"}, "", false, false},
      {{"--prompt=ask"}, "n\n", false, true},
      {{"--prompt=ask"}, "x\ny\n", true, true},
      {{"--prompt=ask"}, "", false, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.Args;
    // The options of the case come first, then what the cases share; JSON gives the prompt and its
    // answer in a form that can be tested.
    args.insert(args.end(), {"--json", f.Critical.Path()});
    const CliResult r = RunCli(args, c.Input);
    const auto j = nlohmann::json::parse(r.Out);
    ASSERT_EQ(j["prompts"].size(), 1u) << c.Input;
    EXPECT_EQ(j["prompts"][0]["answer"], c.Continued) << c.Input;
    // A "no" keeps the chunk that raised the question and drops what follows: ABCD alone, or ABCD
    // and abCd.
    EXPECT_EQ(j["chunks"].size(), c.Continued ? 2u : 1u) << c.Input;
    // Going on still ends in status 1, as the file has no IEND; stopping makes it a fatal end, 2.
    EXPECT_EQ(r.Status, c.Continued ? 1 : 2) << c.Input;
    // The search result is compared with Asked, so a question printed when none should be fails
    // the case just as a missing one does.
    EXPECT_EQ(r.Err.find("quillet-cli: " + f.Critical.Path() +
                         ":\nUnknown critical chunk!\nNote that a standard PNG decoder\nwould give up now.\n" + question) !=
                  std::string::npos,
              c.Asked)
        << r.Err;
  }
}

TEST(CliProgram, ChunkThatTheFileDoesNotHaveIsSaidOnStderr) {
  Files f;
  const CliResult r = RunCli({"--chunk=9", f.BadCrc.Path(), f.Clean.Path()});
  EXPECT_EQ(r.Status, 3);
  // The message adapts to the count, "1 chunk" but "4 chunks", and the totals still follow after
  // it.
  EXPECT_EQ(r.Err, "quillet-cli: " + f.BadCrc.Path() + ": no chunk 9 (the file has 1 chunk)\n" +
                       "quillet-cli: " + f.Clean.Path() + ": no chunk 9 (the file has 4 chunks)\n" +
                       "quillet-cli: 2 files, 1 with errors, 0 with warnings, 0 ended early\n");
  EXPECT_EQ(Lines(r.Out).size(), 11u) << r.Out;  // the labels of both files and the blank line between
}

// The JSON date is the file's last-write time in ISO 8601 with the UTC offset of the local time
// zone, whatever the locale; the text output keeps the window's label.
TEST(CliProgram, JsonDateIsIso8601WithTheUtcOffset) {
  Files f;
  const std::time_t when = 1798539900;  // 2026-12-29 10:25:00 UTC
  // Access time first, then the last-write time, which is the one shown; both are set to whole
  // seconds.
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.Clean.Path().c_str(), times, 0), 0);
  const CliResult r = RunCli({"--json", f.Clean.Path()});
  const std::string date = nlohmann::json::parse(r.Out)["date"].get<std::string>();
  // The expected text comes from the same function the program's sources use, in this process's
  // time zone, so the pattern below checks the form independently of it.
  EXPECT_EQ(date, IsoDateTime(when));
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << date;
  // Broken-down UTC has offset 0, which gives a fixed text on any machine; it is written +00:00,
  // not Z.
  std::tm utc{};
  gmtime_r(&when, &utc);
  EXPECT_EQ(IsoDateTime(utc), "2026-12-29T10:25:00+00:00");
  const CliResult text = RunCli({"--log=none", f.Clean.Path()});
  EXPECT_EQ(Lines(text.Out)[2].find('T'), std::string::npos) << text.Out;
}

// The zlib stream of one row of one 8-bit grey pixel: a stored block of the two bytes 0 0.
const Bytes kOneGreyPixel = {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0, 0, 0x00, 0x02, 0x00, 0x01};

// --png3 checks the chunks of the Third Edition and says so in the JSON; without it they stay
// unknown and the JSON has no mode key.
TEST(CliProgram, Png3ModeChecksTheNewChunksAndIsNamedInTheJson) {
  // A valid one-pixel image, so that the sRGB chunk is what the two modes treat differently. It
  // stands at index 1 because IHDR is chunk 0.
  TempFile file(PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("sRGB", {0}).Chunk("IDAT", kOneGreyPixel).Iend().Get(),
                "srgb.png");
  const nlohmann::json classic = nlohmann::json::parse(RunCli({"--json", file.Path()}).Out);
  const nlohmann::json png3 = nlohmann::json::parse(RunCli({"--json", "--png3", file.Path()}).Out);
  EXPECT_FALSE(classic.contains("mode"));
  EXPECT_EQ(png3["mode"], "png3");
  EXPECT_EQ(classic["chunks"][1]["contents"], "Unknown ancillary chunk");
  EXPECT_EQ(png3["chunks"][1]["contents"], "Standard RGB color space");
  EXPECT_NE(RunCli({"--help"}).Out.find("--png3"), std::string::npos);
}

// A batch run from a terminal never stops to ask: yes is the default there too.
TEST(CliProgram, OnATerminalTheDefaultAnswerIsYes) {
  Files f;
  // The "n" is waiting on the terminal. Had the program read it, the answer would be false, so
  // true shows that the input was left alone.
  const CliResult quiet = RunCliOnTerminal({"--json", f.Critical.Path()}, "n\n");
  const auto j = nlohmann::json::parse(quiet.Out);
  ASSERT_EQ(j["prompts"].size(), 1u);
  EXPECT_EQ(j["prompts"][0]["answer"], true);
  EXPECT_EQ(quiet.Err.find("Try to continue decoding?"), std::string::npos) << quiet.Err;
  EXPECT_EQ(quiet.Status, 1);
  // Asked for, the question is asked and the typed answer taken.
  const CliResult asked = RunCliOnTerminal({"--json", "--prompt=ask", f.Critical.Path()}, "n\n");
  EXPECT_EQ(nlohmann::json::parse(asked.Out)["prompts"][0]["answer"], false);
  EXPECT_NE(asked.Err.find("Try to continue decoding? [y/n] "), std::string::npos) << asked.Err;
  EXPECT_EQ(asked.Status, 2);
}

TEST(CliProgram, ParallelChecksKeepArgumentOrder) {
  // The files must exist until RunCli returns. Holding them by pointer lets the vector grow
  // without moving the TempFile objects.
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<std::string> args = {"--json", "-j", "4"};
  for (int i = 0; i < 12; ++i) {
    PngBuilder b;
    b.Signature();
    // File 0 gets 600 chunks and file 11 gets 50, so with 4 jobs later files tend to finish before
    // earlier ones, and output written in order of completion would come out wrong.
    for (int k = 0; k < (12 - i) * 50; ++k) b.Chunk("abCd", kData);  // the first files are the biggest
    files.push_back(std::make_unique<TempFile>(b.Get(), "f" + std::to_string(i) + ".png"));
    args.push_back(files.back()->Path());
  }
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.Status, 1) << r.Err;  // none of them ends with IEND
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto j = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(j["file"], files[i]->Path());
    // The differing counts tie each line's contents, not just its name, to the right file.
    EXPECT_EQ(j["chunks"].size(), (12 - i) * 50);
  }
}

}  // namespace
}  // namespace quillet::cli::test
