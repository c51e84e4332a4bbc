// One file as the command line checks it: the shortcut test and the check share one open, and a
// check context kept from file to file gives what a fresh one gives.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/Output.h"
#include "tests/support/PngBuilder.h"

namespace quillet::cli::test {
namespace {

using quillet::test::Bytes;
using quillet::test::Cat;
using quillet::test::PngBuilder;
using quillet::test::ShortcutFile;
using quillet::test::Str;
using quillet::test::TempFile;


struct Checked {
  std::string File, Text, Json;
};

Checked Check(const std::string& name, CheckContext* reuse) {
  RegionalSettings regional;
  regional.ShortDate = [](const LocalDateTime&) { return std::string("D"); };
  auto run = CheckOneFile(name, nullptr, regional, reuse);
  return {run->View.Name, RenderText(*run, {}), RenderJson(*run)};
}

TEST(CliCheckOneFile, ShortcutsAndFilesThroughOneContextAsThroughFreshOnes) {
  // A small PNG, in the size range of shortcut files, checked to its end.
  const Bytes png = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("abCd", Bytes(120, 7)).Iend().Get();
  ASSERT_GE(png.size(), 101u);
  TempFile target(png, "target.png");
  ASSERT_LE(target.Path().size(), 70u);
  TempFile link(ShortcutFile(300, target.Path()), "link.lnk");
  TempFile badCount(ShortcutFile(300, target.Path(), 4), "bad.lnk");
  TempFile dangling(ShortcutFile(300, target.Path() + ".gone"), "dangling.lnk");
  TempFile large(Cat({png, Bytes(3000, 0)}), "large.png");
  const std::string dir = std::filesystem::path(target.Path()).parent_path().string();

  struct Case {
    std::string Name, ShownFile, Fatal;
  } cases[] = {
      {link.Path(), target.Path(), ""},
      {target.Path(), target.Path(), ""},
      {badCount.Path(), badCount.Path(), "Not a PNG file (file signature mismatch)!"},
      {dangling.Path(), target.Path() + ".gone", "Can't access file!"},
      {large.Path(), large.Path(), ""},
      {dir, dir, "Can't access file!"},
      {link.Path(), target.Path(), ""},  // again, after a file that failed
  };
  CheckContext kept;
  for (const Case& c : cases) {
    const Checked reused = Check(c.Name, &kept);
    const Checked fresh = Check(c.Name, nullptr);
    EXPECT_EQ(reused.File, c.ShownFile) << c.Name;
    EXPECT_EQ(reused.Text, fresh.Text) << c.Name;
    EXPECT_EQ(reused.Json, fresh.Json) << c.Name;
    if (!c.Fatal.empty()) EXPECT_NE(reused.Json.find("\"fatal\":\"" + c.Fatal + "\""), std::string::npos) << c.Name;
    else EXPECT_NE(reused.Json.find("\"fatal\":null"), std::string::npos) << c.Name;
  }
  // The followed link is the target's check: same output as checking the target itself.
  EXPECT_EQ(Check(link.Path(), &kept).Text, Check(target.Path(), nullptr).Text);
}

TEST(CliCheckOneFile, BytesInMemoryAreCheckedAsTheSameFileIsWithoutItsDate) {
  const Bytes good = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("abCd", Bytes(120, 7)).Iend().Get();
  const Bytes cases[] = {
      good,
      PngBuilder().Signature().ChunkBadCrc("abCd", {1, 2}).Iend().Get(),
      Bytes(good.begin(), good.end() - 5),  // the last CRC cut short
      Bytes{0x89, 'P'},
      {},
      ShortcutFile(300, "/tmp/elsewhere.png"),  // no shortcut is followed from memory
  };
  RegionalSettings regional;
  regional.ShortDate = [](const LocalDateTime&) { return std::string("D"); };
  CheckContext kept;
  for (const Bytes& bytes : cases) {
    TempFile file(bytes, "same.png");
    auto fromFile = CheckOneFile(file.Path(), nullptr, regional);
    auto fromMemory = CheckOneBuffer(file.Path(), bytes.data(), bytes.size(), nullptr, regional, &kept);
    EXPECT_EQ(fromMemory->DateText, "");
    fromMemory->DateText = fromFile->DateText;
    if (bytes.size() != 300) {
      EXPECT_EQ(RenderText(*fromMemory, {}), RenderText(*fromFile, {})) << bytes.size();
    } else {
      EXPECT_EQ(fromMemory->Result.FatalText, "Not a PNG file (file signature mismatch)!");
    }
    EXPECT_FALSE(kept.CheckedFile.IsOpen());  // the caller's bytes are not kept
  }
}

}  // namespace
// Junk after IEND asks the same questions chunk after chunk: every prompt is kept, in order and
// with its own answer, however few distinct texts there are (a "no" ends the check).
TEST(CliCheckOneFile, PromptsOfJunkAfterTheEndAreKeptInOrder) {
  const Bytes png = Cat({PngBuilder().Signature().Ihdr(1, 1, 8, 0).Iend().Get(), Bytes(12 * 50, 0)});
  TempFile file(png, "junk.png");
  int asked = 0;
  Prompter prompter = [&asked](const std::string&, const std::string&) { return ++asked < 10; };
  auto run = CheckOneFile(file.Path(), prompter, RegionalSettings{}, nullptr);
  ASSERT_EQ(run->Prompts.size(), 10u);
  EXPECT_EQ(asked, 10);
  for (std::size_t i = 0; i < run->Prompts.size(); ++i) EXPECT_EQ(run->Prompts.Answer(i), i < 9) << i;
  EXPECT_NE(run->Prompts.Text(1), run->Prompts.Text(0));
  EXPECT_EQ(run->Prompts.Text(0), "File contains data after IEND chunk!");
  const std::string json = RenderJson(*run);
  std::size_t count = 0;
  for (std::size_t at = json.find("\"answer\":"); at != std::string::npos; at = json.find("\"answer\":", at + 1)) ++count;
  EXPECT_EQ(count, run->Prompts.size());
}

}  // namespace quillet::cli::test
