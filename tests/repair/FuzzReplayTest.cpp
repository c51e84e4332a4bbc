// The repair fuzz target's property on its seeds and on the corpus, under every flag set: no
// output checks with a kind of error its input did not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fuzz/RepairFuzz.h"
#include "tests/repair/RepairSupport.h"

namespace quillet::test {
namespace {

TEST(RepairFuzzReplay, NoNewKindOfError) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(QUILLET_SOURCE_DIR) + "/fuzz/seeds"))
    if (e.is_regular_file()) files.push_back(e.path());
  for (const auto& e : std::filesystem::directory_iterator(std::string(QUILLET_CORPUS_DIR) + "/pngsuite"))
    if (e.path().extension() == ".png") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const int flags : {0, 7}) {
      const auto fresh = fuzz::RepairInput(bytes.data(), bytes.size(), static_cast<uint8_t>(flags));
      EXPECT_TRUE(fresh.empty()) << path << " flags " << flags << ": " << *fresh.begin();
    }
  }
}

// Inputs the fuzz target once failed on, with their flag byte last.
TEST(RepairFuzzReplay, KeptInputs) {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(QUILLET_SOURCE_DIR) + "/tests/repair/crashers")) {
    if (e.path().extension() == ".md") continue;
    std::ifstream in(e.path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    const uint8_t flags = bytes.back();
    bytes.pop_back();
    const auto fresh = fuzz::RepairInput(bytes.data(), bytes.size(), flags);
    EXPECT_TRUE(fresh.empty()) << e.path() << ": " << *fresh.begin();
    ++count;
  }
  EXPECT_GE(count, 4);
}

}  // namespace
}  // namespace quillet::test
