// The report against the command line: its JSON object and its text are the program's own
// output for every corpus and sample file, in both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "report/Report.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

using cli::test::RunCli;

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const char* root : {QUILLET_CORPUS_DIR, QUILLET_SOURCE_DIR "/samples"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The last-write time is the one thing two runs may see differently (the time zone aside).
std::string WithoutDates(const std::string& text) {
  static const std::regex json(R"("date":("[^"]*"|null))"), label("\nDate: [^\n]*");
  return std::regex_replace(std::regex_replace(text, json, "\"date\":D"), label, "\nDate: D");
}

// The program as a child, with the C locale, as the report's default regional settings are.
cli::test::CliResult RunInCLocale(const std::vector<std::string>& args) {
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before != nullptr ? before : "";
  setenv("LC_ALL", "C", 1);
  cli::test::CliResult result = RunCli(args);
  if (before != nullptr)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  return result;
}

class ReportMatchesCli : public ::testing::TestWithParam<bool> {};

TEST_P(ReportMatchesCli, JsonAndTextOverTheCorpus) {
  const bool png3 = GetParam();
  const std::vector<std::string> files = CorpusFiles();
  ASSERT_GT(files.size(), 100u);
  Bytes names;
  for (const std::string& f : files) {
    names.insert(names.end(), f.begin(), f.end());
    names.push_back(0);
  }
  TempFile list(names, "files.txt");
  std::vector<std::string> common = {"--prompt=yes", "--no-totals", "-0", "--files-from", list.Path()};
  if (png3) common.push_back("--png3");
  std::vector<std::string> jsonArgs = common, textArgs = common;
  jsonArgs.push_back("--json");
  textArgs.insert(textArgs.end(), {"--log=complete", "--color=never"});
  const cli::test::CliResult json = RunInCLocale(jsonArgs), text = RunInCLocale(textArgs);
  ASSERT_EQ(static_cast<std::size_t>(std::count(json.Out.begin(), json.Out.end(), '\n')), files.size());

  quillet::CheckOptions options;
  options.Png3 = png3;
  std::string reportJson, reportText;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Report report = CheckPathToReport(files[i], options);
    // Each chunk's offset is where its length field is: the length and the type bytes follow.
    std::ifstream in(files[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const ReportChunk& c : report.Chunks) {
      if (c.Length < 0) continue;
      ASSERT_LE(c.Offset + 8, static_cast<int64_t>(bytes.size())) << files[i] << " chunk " << c.Number;
      const auto at = static_cast<std::size_t>(c.Offset);
      const uint32_t length = (uint32_t{static_cast<uint8_t>(bytes[at])} << 24) | (uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16) |
                              (uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(bytes[at + 3])};
      EXPECT_EQ(static_cast<int32_t>(length), c.Length) << files[i] << " chunk " << c.Number;
      EXPECT_EQ(bytes.substr(at + 4, 4), c.Type) << files[i] << " chunk " << c.Number;
    }
    reportJson += ReportJson(report) + "\n";
    if (i > 0) reportText += "\n";
    reportText += ReportText(report, "complete");
  }
  EXPECT_TRUE(WithoutDates(json.Out) == WithoutDates(reportJson)) << "the JSON differs";
  EXPECT_TRUE(WithoutDates(text.Out) == WithoutDates(reportText)) << "the text differs";
}

INSTANTIATE_TEST_SUITE_P(BothModes, ReportMatchesCli, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Png3" : "Classic"; });

// The members the report adds: where each chunk starts, its whole verdict, and the stop.
TEST(Report, ChunkOffsetsVerdictsAndStops) {
  Bytes png = PngBuilder().Signature().SmallImage().Get();
  png[8 + 8 + 13] ^= 1;  // IHDR's CRC
  const Report bad = CheckBytesToReport("bad.png", png.data(), png.size(), quillet::CheckOptions());
  ASSERT_EQ(bad.Chunks.size(), 4u);
  EXPECT_EQ(bad.Chunks[0].Offset, 8);
  EXPECT_EQ(bad.Chunks[1].Offset, 8 + 25);
  EXPECT_FALSE(bad.Chunks[0].CrcOk);
  EXPECT_FALSE(bad.Chunks[0].Ok);
  EXPECT_TRUE(bad.Chunks[1].Ok);
  EXPECT_EQ(bad.Stop, StopKind::None);
  EXPECT_NE(ReportJson(bad).find(R"("offset":8,"crc_ok":false,"worst":)"), std::string::npos) << ReportJson(bad);
  EXPECT_NE(ReportJson(bad).find(R"("ok":false)"), std::string::npos);

  const Bytes cut(png.begin(), png.begin() + 20);
  const Report early = CheckBytesToReport("cut.png", cut.data(), cut.size(), quillet::CheckOptions());
  EXPECT_EQ(early.Stop, StopKind::PrematureEnd);
  EXPECT_EQ(early.StopText, "Premature EOF, or read error!");
  ASSERT_EQ(early.Chunks.size(), 1u);
  EXPECT_EQ(early.Chunks[0].Offset, 8);
  EXPECT_EQ(ErrorsLabelText(early), std::to_string(early.ErrorCount + 1));

  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  EXPECT_EQ(CheckBytesToReport("t", text.data(), text.size(), quillet::CheckOptions()).Stop, StopKind::NotPng);
  const Report missing = CheckPathToReport("/nonexistent/quillet.png", quillet::CheckOptions());
  EXPECT_EQ(missing.Stop, StopKind::CannotAccess);
  EXPECT_EQ(missing.Size, -1);
  EXPECT_NE(ReportJson(missing).find(R"("size":null,"date":null)"), std::string::npos);
  EXPECT_EQ(missing.ErrnoText, std::strerror(ENOENT));
  const Report folder = CheckPathToReport(QUILLET_SOURCE_DIR "/samples", quillet::CheckOptions());
  EXPECT_EQ(folder.Stop, StopKind::CannotAccess);
  EXPECT_EQ(folder.ErrnoText, std::strerror(EISDIR));
}

// A chunk keeps its messages' texts in a store of its own: a copy must carry them with it, and
// a message appended after others (the store grows and moves) must leave theirs intact.
TEST(Report, ChunkCopiesOwnTheirMessageTexts) {
  const Bytes png = PngBuilder().Signature().SmallImage().Get();
  std::vector<Report> kept(1);
  std::string json;
  {
    const Report report = CheckBytesToReport("a.png", png.data(), png.size(), quillet::CheckOptions());
    json = ReportJson(report);
    kept[0] = report;
  }
  kept.resize(100);  // moved to a new block
  EXPECT_EQ(ReportJson(kept[0]), json);
  ReportChunk grown;
  for (int i = 0; i < 100; ++i) grown.AddMessage(SevInfo, "line " + std::to_string(i), MessageHint::TextLine);
  ReportChunk copy = grown;
  grown = ReportChunk();
  ASSERT_EQ(copy.Messages.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(copy.Messages[static_cast<std::size_t>(i)].Text, "line " + std::to_string(i));
  EXPECT_EQ(copy.Messages[7].Code(), "text-line");
}

}  // namespace
}  // namespace quillet::test
