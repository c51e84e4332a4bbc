// Inputs that once crashed or tripped a sanitizer in the whole-check fuzzer, replayed end to end.
// Each must now be checked to one of the four known ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

TEST(Crashers, EveryKeptInputIsCheckedToAKnownEnd) {
  const std::filesystem::path dir = std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/zlibcheck/crashers";
  const std::set<std::string> known = {"", "Can't access file!", "Premature EOF, or read error!",
                                       "Not a PNG file (file signature mismatch)!", "Fatal internal error!"};
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto out = CheckBytes(file);
    EXPECT_EQ(known.count(out.Result.FatalText), 1u) << entry.path().filename() << ": " << out.Result.FatalText;
  }
}

}  // namespace
}  // namespace quillet::test
