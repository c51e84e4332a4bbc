// Every file of the PNG corpus is checked end to end without a crash; run under the sanitizers
// in CI. A run may end with a fatal text, but only with one of the four known ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

TEST(Corpus, EveryFileIsCheckedToAKnownEnd) {
  const std::filesystem::path dir = QUILLET_CORPUS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set QUILLET_CORPUS_DIR)";
  const std::set<std::string> known = {"Can't access file!", "Premature EOF, or read error!",
                                       "Not a PNG file (file signature mismatch)!", "Fatal internal error!"};
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
    ++files;
    CheckContext ctx;
    ctx.ContinuePrompt = [](const std::string&) { return true; };
    RecordView view;
    GridReset(ctx, view);
    CheckResult result = CheckFile(ctx, view, entry.path().string());
    if (!result.Completed) {
      EXPECT_EQ(known.count(result.FatalText), 1u) << entry.path() << ": " << result.FatalText;
    }
    for (std::size_t r = 1; r < view.RowCount(); ++r) {
      const tChunk* record = view.Record(r);
      if (record == nullptr) continue;
      for (const Message& m : record->Messages) {
        EXPECT_FALSE(m.Text.empty()) << entry.path();
        EXPECT_LE(m.Text.size(), MaxMessageLength) << entry.path();
        EXPECT_LE(m.Severity, SevInfo) << entry.path();
      }
    }
  }
  EXPECT_GT(files, 400);
}

}  // namespace
}  // namespace quillet::test
