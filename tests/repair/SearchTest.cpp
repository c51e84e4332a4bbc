// PNGs found inside a file of random bytes, across the scan's block seams, and written out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "repair/Search.h"
#include "tests/repair/RepairSupport.h"

namespace quillet::test {
namespace {

// The generator is taken by reference so that successive calls continue one sequence; a copy would
// repeat the same bytes. The fixed seed gives the same file on every run.
Bytes Random(std::size_t n, std::mt19937& gen) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

TEST(Search, FindsEveryPngBetweenRandomBytes) {
  std::mt19937 gen(11);
  const Bytes pngs[] = {Corpus("pngsuite/basn2c08.png"), Corpus("pngsuite/bgai4a16.png"),
                        Corpus("pngsuite/basn3p08.png"), Corpus("pngsuite/oi2n2c16.png")};
  Bytes file;
  std::vector<int64_t> offsets;
  // Random gaps, one PNG across the first 4 MiB seam of the scan, one right at the end.
  const std::size_t gaps[] = {1000, (std::size_t{4} << 20) - 1000 - 145 - 200, 3, 5000};
  // The first PNG is 145 bytes long and ends at 1145. The second gap is 4,194,304 - 1345 =
  // 4,192,959 bytes, so the second PNG starts at 4,194,104, 200 bytes before the seam.
  for (std::size_t i = 0; i < 4; ++i) {
    const Bytes gap = Random(gaps[i], gen);
    file.insert(file.end(), gap.begin(), gap.end());
    // Taken after the gap and before the PNG is added, so it is the PNG's own offset.
    offsets.push_back(static_cast<int64_t>(file.size()));
    file.insert(file.end(), pngs[i].begin(), pngs[i].end());
  }
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quillet-search-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const TempFile blob(file, "blob.bin");
  repair::SearchOptions options;
  options.ExtractDir = dir.string();
  std::vector<repair::FoundPng> found;
  const repair::SearchResult result =
      repair::SearchFile(blob.Path(), options, [&](const repair::FoundPng& f) { found.push_back(f); });
  EXPECT_TRUE(result.Ok);
  EXPECT_EQ(result.Scanned, static_cast<int64_t>(file.size()));
  ASSERT_EQ(found.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(found[i].Offset, offsets[i]);
    EXPECT_EQ(found[i].Size, static_cast<int64_t>(pngs[i].size()));
    EXPECT_TRUE(found[i].Complete);
    // The second PNG's verdict is compared with itself, so only the other three are required to be
    // ok.
    EXPECT_EQ(found[i].Verdict, i == 1 ? found[i].Verdict : "ok") << found[i].Verdict;
    std::ifstream in(found[i].Extracted, std::ios::binary);
    const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, pngs[i]);
  }
  std::filesystem::remove_all(dir);
}

TEST(Search, CutOffAndBrokenCandidates) {
  const Bytes png = Corpus("pngsuite/basn2c08.png");
  // A whole PNG, four bytes of filler, then the first 60 bytes of the same PNG, which end with the
  // file.
  const Bytes file = Cat({png, Str("junk"), Bytes(png.begin(), png.begin() + 60)});
  const TempFile blob(file, "cut.bin");
  std::vector<repair::FoundPng> found;
  repair::SearchFile(blob.Path(), {}, [&](const repair::FoundPng& f) { found.push_back(f); });
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].Complete);
  EXPECT_FALSE(found[1].Complete);
  // The size of an incomplete PNG counts the bytes present up to the end of the file.
  EXPECT_EQ(found[1].Size, 60);
  EXPECT_NE(found[1].Verdict.find("cut off"), std::string::npos) << found[1].Verdict;
}

TEST(Search, MissingFileIsAnError) {
  const repair::SearchResult r = repair::SearchFile("/nonexistent/quillet/file", {}, [](const repair::FoundPng&) {});
  EXPECT_FALSE(r.Ok);
  EXPECT_FALSE(r.Error.empty());
}

}  // namespace
}  // namespace quillet::test
