// The valid corpus files that carry the chunks of the PNG Third Edition mode check without an
// error on those chunks, and none of them is reported unknown.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/PngBuilder.h"
#include "validators/KnownChunks.h"

namespace quillet::test {
namespace {

// Corpus files that are broken on purpose in the chunks concerned (named for it, or built to
// test a decoder's recovery), and libpng's pngtest.png, which puts eXIf after IDAT as files did
// before the Third Edition forbade it.
const std::set<std::string> kBroken = {
    "bugfixes__cicp_pq.png",      // CRCs of cLLI and mDCV computed over the draft names
    "bugfixes__issue#1825.png",   // two iCCP chunks, the second a stub
    "bugfixes__issue#430.png",    // iCCP CRC
    "iccp__broken_iccp.png",      // iCCP stream cut short
    "pngtest.png",                // eXIf after IDAT
};

bool Valid(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::string folder = path.parent_path().filename().string();
  if (kBroken.count(name) != 0) return false;
  if (folder == "pngsuite") return name[0] != 'x';
  if (folder == "image-png") return name.find("__x") == std::string::npos;
  if (folder == "libpng") return name.rfind("crashers__", 0) != 0;
  return false;
}

TEST(Png3Corpus, ValidFilesHaveNoErrorsInTheNewChunks) {
  const std::filesystem::path dir = QUILLET_CORPUS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set QUILLET_CORPUS_DIR)";
  std::set<std::string> types;
  for (const KnownChunk& k : KnownChunkTable)
    if (k.Png3Only) types.insert(std::string(k.Name));
  int checked = 0;
  for (const char* folder : {"pngsuite", "image-png", "libpng"}) {
    if (!std::filesystem::is_directory(dir / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
      if (entry.path().extension() != ".png" || !Valid(entry.path())) continue;
      CheckContext ctx;
      ctx.Png3 = true;
      ctx.ContinuePrompt = [](const std::string&) { return true; };
      RecordView view;
      GridReset(ctx, view);
      CheckFile(ctx, view, entry.path().string());
      for (std::size_t r = 1; r < view.RowCount(); ++r) {
        const tChunk* record = view.Record(r);
        if (record == nullptr || types.count(TypeText(*record)) == 0) continue;
        ++checked;
        for (const Message& m : record->Messages) {
          EXPECT_NE(m.Severity, SevError) << entry.path() << " " << TypeText(*record) << ": " << m.Text;
          EXPECT_EQ(m.Text.find("Unknown"), std::string_view::npos) << entry.path() << ": " << m.Text;
        }
      }
    }
  }
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace quillet::test
