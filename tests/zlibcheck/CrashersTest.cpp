// Inputs that once crashed or tripped a sanitizer in the whole-check fuzzers, and the fuzzers'
// seeds for special cases, replayed through the fuzz targets' own check with the PNG Third
// Edition mode off and on. Each must be checked to one of the four known ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "fuzz/CheckFuzz.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

TEST(Crashers, EveryKeptInputIsCheckedToAKnownEnd) {
  const std::filesystem::path source = QUILLET_SOURCE_DIR;
  const std::set<std::string> known = {"", "Can't access file!", "Premature EOF, or read error!",
                                       "Not a PNG file (file signature mismatch)!", "Fatal internal error!"};
  int replayed = 0;
  for (const char* folder : {"tests/zlibcheck/crashers", "fuzz/seeds"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source / folder)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const bool png3 : {false, true}) {
        const CheckResult result = fuzz::CheckInput(file.data(), file.size(), png3);
        EXPECT_EQ(known.count(result.FatalText), 1u)
            << entry.path().filename() << (png3 ? " (PNG 3 mode)" : "") << ": " << result.FatalText;
        EXPECT_TRUE(fuzz::StreamedRowsAgree(file.data(), file.size(), png3)) << entry.path().filename() << (png3 ? " (PNG 3 mode)" : "");
      }
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);  // the folders were found
}

}  // namespace
}  // namespace quillet::test
