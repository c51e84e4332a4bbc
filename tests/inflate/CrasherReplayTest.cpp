// Replays every input kept in tests/inflate/crashers through the fuzz target's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

TEST(InflateCrashers, KeptFuzzInputsPassTheFuzzChecks) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KESTRANE_CRASHERS_DIR)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);  // traps on a failed check
    ++replayed;
  }
  RecordProperty("replayed", replayed);
}

}  // namespace
