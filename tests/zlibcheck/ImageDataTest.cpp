// The image data analysis on whole files: zlib (test-only) compresses the image data, the PNG
// fixture wraps it in IDAT chunks, and the test reads what the analysis added to the IDAT record
// where reading stopped.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <thread>

#include "engine/Format.h"
#include "tests/support/PngBuilder.h"
#include "tests/support/ZlibData.h"
#include "zlibcheck/Adler32.h"

namespace quillet::test {
namespace {

Bytes Zlib(const Bytes& raw) { return ZlibData(raw, 6); }

// Rows of `rowBytes` bytes after the filter byte; the pixel bytes are 0xFF, which a scan that
// lost its place would count as illegal filter bytes.
Bytes Rows(const std::vector<uint8_t>& filters, std::size_t rowBytes) {
  Bytes raw;
  for (uint8_t f : filters) {
    raw.push_back(f);
    raw.insert(raw.end(), rowBytes, 0xFF);
  }
  return raw;
}

uint32_t Adler(const Bytes& raw) { return AdlerUpdateScalar(AdlerStart, raw.data(), raw.size()); }

const std::vector<std::string> kHeader789C = {"I:CMF/FLG: 789C (hex)", "I:CMF: Sliding window size: 32768 bytes",
                                              "I:FLG: default compression (2, 3=max.)"};

std::vector<std::string> Stats(const std::vector<int>& counts, int totalRows, char sep = '.') {
  std::vector<std::string> out = {"I:Filter statistics (0=none, 1=sub, 2=up, 3=avg, 4=paeth):"};
  auto pct = [&](int n) { return Fixed(totalRows == 0 ? 0.0 : 100.0 * n / totalRows, 2, sep); };
  for (int i = 0; i < 5; ++i) out.push_back("I:filter #" + Dec(i) + ":  " + Dec(counts[static_cast<std::size_t>(i)]) + " = " + pct(counts[static_cast<std::size_t>(i)]) + "%");
  if (counts[5] != 0) out.push_back("E:illegal filter bytes:  " + Dec(counts[5]) + " = " + pct(counts[5]) + "%");
  return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What the analysis said on a record: everything after its CRC line except the IDAT validator's
// pointer to the last IDAT chunk.
std::vector<std::string> AnalysisTexts(const tChunk& chunk) {
  std::vector<std::string> all = Texts(chunk), out;
  bool afterCrc = false;
  for (const std::string& t : all) {
    if (!afterCrc) {
      afterCrc = t.rfind("I:CRC ok (", 0) == 0 || t.rfind("E:CRC fails (", 0) == 0;
      continue;
    }
    if (t.rfind("I:Hint: Refer to the last IDAT chunk", 0) == 0 || t == "I:and image statistics.") continue;
    out.push_back(t);
  }
  return out;
}

// An 8-bit greyscale image, not interlaced: `width` + 1 bytes per row.
PngBuilder Grey(uint32_t width, uint32_t height, uint8_t interlace = 0) {
  PngBuilder b;
  b.Signature().Ihdr(width, height, 8, 0, interlace).Chunk("gAMA", Be32(45455));
  return b;
}

struct AnalysisCase {
  const char* Name;
  Bytes File;
  int Chunk;  // the record the analysis reports on
  std::vector<std::string> Expected;
  bool Error;  // the record's worst severity is error
};

class ImageDataCases : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(ImageDataCases, Reports) {
  const AnalysisCase& c = GetParam();
  auto out = CheckBytes(c.File);
  EXPECT_TRUE(out.Result.Completed) << out.Result.FatalText;
  const tChunk& chunk = out.Chunk(c.Chunk);
  EXPECT_EQ(AnalysisTexts(chunk), c.Expected);
  EXPECT_EQ(chunk.WorstSeverity() == SevError, c.Error);
}

// 3 x 4 greyscale, filters 0..3: 16 bytes.
const Bytes kRaw4 = Rows({0, 1, 2, 3}, 3);
const Bytes kStream4 = Zlib(kRaw4);
const std::string kAdler4 = Hex(Adler(kRaw4), 8);
const std::vector<std::string> kGood4 = Join({kHeader789C, {"I:inflate successful", "I:16 bytes decompressed",
                                                              "I:Adler32 check ok (" + kAdler4 + ")."},
                                              Stats({1, 1, 1, 1, 0, 0}, 4)});

Bytes Cut(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// The interlaced 3 x 8 image: passes 1, 3 .. 7 are 1x1, 1x1, 1x2, 2x2, 1x4 and 3x4 pixels; pass 2
// has width 0. Each pass uses its own filter type, so a row counted in the wrong place shows.
const Bytes kRawInterlaced = Cat({Rows({0}, 1), Rows({1}, 1), Rows({2, 2}, 1), Rows({3, 3}, 2), Rows({4, 4, 4, 4}, 1),
                                  Rows({0, 0, 0, 0}, 3)});

// Filter bytes 5 and 9 in rows 2 and 4.
const Bytes kRawIllegal = Rows({0, 5, 1, 9}, 3);

INSTANTIATE_TEST_SUITE_P(
    Analysis, ImageDataCases,
    ::testing::Values(
        AnalysisCase{"StreamWithExactlyItsAdler", Grey(3, 4).Chunk("IDAT", kStream4).Iend().Get(), 3, kGood4, false},
        AnalysisCase{"ThreeBytesAfterTheAdler",
                     Grey(3, 4).Chunk("IDAT", Cat({kStream4, {1, 2, 3}})).Iend().Get(), 3,
                     Join({kHeader789C, {"E:Inflate: invalid data (3 bytes left).", "I:16 bytes decompressed",
                                         "I:Adler32 check ok (" + kAdler4 + ")."},
                           Stats({1, 1, 1, 1, 0, 0}, 4)}),
                     true},
        AnalysisCase{"StreamEndsTwoBytesIntoTheAdler",
                     Grey(3, 4).Chunk("IDAT", Cut(kStream4, 0, kStream4.size() - 2)).Iend().Get(), 3,
                     Join({kHeader789C, {"I:inflate successful", "I:16 bytes decompressed",
                                         "E:Missing or incomplete Adler32 value (2 bytes needed)."},
                           Stats({1, 1, 1, 1, 0, 0}, 4)}),
                     true},
        AnalysisCase{"WrongAdler",
                     Grey(3, 4).Chunk("IDAT", Cat({Cut(kStream4, 0, kStream4.size() - 1), {static_cast<uint8_t>(kStream4.back() ^ 0x10)}})).Iend().Get(), 3,
                     Join({kHeader789C, {"I:inflate successful", "I:16 bytes decompressed",
                                         "E:Adler32 check fails (computed: " + kAdler4 + ", stored: " +
                                             Hex(Adler(kRaw4) ^ 0x10, 8) + ")."},
                           Stats({1, 1, 1, 1, 0, 0}, 4)}),
                     true},
        AnalysisCase{"OneByteIdatRun", Grey(3, 4).Chunk("IDAT", {0x78}).Iend().Get(), 3,
                     {"E:Missing CMF/FLG bytes.", "E:No compressed data."}, true},
        AnalysisCase{"EmptyIdatRun", Grey(3, 4).Chunk("IDAT").Iend().Get(), 3,
                     {"E:Missing CMF/FLG bytes.", "E:No compressed data."}, true},
        AnalysisCase{"IllegalFilterBytes", Grey(3, 4).Chunk("IDAT", Zlib(kRawIllegal)).Iend().Get(), 3,
                     Join({kHeader789C, {"I:inflate successful", "I:16 bytes decompressed",
                                         "I:Adler32 check ok (" + Hex(Adler(kRawIllegal), 8) + ")."},
                           Stats({1, 1, 0, 0, 0, 2}, 4)}),
                     true},
        AnalysisCase{"InterlacedThreeByEight", Grey(3, 8, 1).Chunk("IDAT", Zlib(kRawInterlaced)).Iend().Get(), 3,
                     Join({kHeader789C, {"I:inflate successful", "I:38 bytes decompressed",
                                         "I:Adler32 check ok (" + Hex(Adler(kRawInterlaced), 8) + ")."},
                           Stats({5, 1, 2, 2, 4, 0}, 15)}),
                     false},
        AnalysisCase{"TooFewBytes", Grey(3, 4).Chunk("IDAT", Zlib(Rows({0, 1, 2}, 3))).Iend().Get(), 3,
                     Join({kHeader789C, {"I:inflate successful", "I:12 bytes decompressed",
                                         "E:Too few bytes (image requires 16 bytes).",
                                         "I:Adler32 check ok (" + Hex(Adler(Rows({0, 1, 2}, 3)), 8) + ")."},
                           Stats({1, 1, 1, 0, 0, 0}, 4)}),
                     true},
        // The surplus bytes would be illegal filter bytes if they were scanned.
        AnalysisCase{"TooManyBytesAreNotScanned",
                     Grey(3, 4).Chunk("IDAT", Zlib(Cat({kRaw4, Bytes(9, 7)}))).Iend().Get(), 3,
                     Join({kHeader789C, {"I:inflate successful", "I:25 bytes decompressed",
                                         "E:Too many bytes (image requires 16 bytes).",
                                         "I:Adler32 check ok (" + Hex(Adler(Cat({kRaw4, Bytes(9, 7)})), 8) + ")."},
                           Stats({1, 1, 1, 1, 0, 0}, 4)}),
                     true},
        // An unknown chunk does not end the IDAT run for the walker, but the read stops there: the
        // junk in the second IDAT chunk is never read.
        AnalysisCase{"IdatUnknownIdat",
                     Grey(3, 4).Chunk("IDAT", kStream4).Chunk("prVt", {1}).Chunk("IDAT", {1, 2, 3, 4, 5, 6}).Iend().Get(),
                     3, kGood4, false},
        AnalysisCase{"InvalidBlockType",
                     Grey(3, 4).Chunk("IDAT", {0x78, 0x9C, 0x07}).Iend().Get(), 3,
                     Join({kHeader789C, {"E:Inflate: invalid data (errorcode 2).", "I:0 bytes decompressed",
                                         "E:Too few bytes (image requires 16 bytes).",
                                         "E:Missing or incomplete Adler32 value (4 bytes needed)."},
                           Stats({0, 0, 0, 0, 0, 0}, 4)}),
                     true},
        AnalysisCase{"HeaderErrorMarksTheRecord",
                     Grey(3, 4).Chunk("IDAT", Cat({{0x78, 0x9D}, Cut(kStream4, 2, kStream4.size())})).Iend().Get(), 3,
                     Join({{"I:CMF/FLG: 789D (hex)", "E:CMF/FLG mod 31 check fails.",
                            "I:CMF: Sliding window size: 32768 bytes", "I:FLG: default compression (2, 3=max.)",
                            "I:inflate successful", "I:16 bytes decompressed", "I:Adler32 check ok (" + kAdler4 + ")."},
                           Stats({1, 1, 1, 1, 0, 0}, 4)}),
                     true}),
    [](const ::testing::TestParamInfo<AnalysisCase>& p) { return std::string(p.param.Name); });

// One stream split inside the header, the data and the Adler-32: each message goes to the record
// the read had reached, the header lines to the second IDAT record and the rest to the last.
TEST(ImageData, StreamSpreadOverFourIdatChunks) {
  auto out = CheckBytes(Grey(3, 4)
                            .Chunk("IDAT", Cut(kStream4, 0, 1))
                            .Chunk("IDAT", Cut(kStream4, 1, 5))
                            .Chunk("IDAT", Cut(kStream4, 5, kStream4.size() - 3))
                            .Chunk("IDAT", Cut(kStream4, kStream4.size() - 3, kStream4.size()))
                            .Iend()
                            .Get());
  ASSERT_TRUE(out.Result.Completed);
  EXPECT_TRUE(AnalysisTexts(out.Chunk(3)).empty());
  EXPECT_EQ(AnalysisTexts(out.Chunk(4)), kHeader789C);
  EXPECT_TRUE(AnalysisTexts(out.Chunk(5)).empty());
  EXPECT_EQ(AnalysisTexts(out.Chunk(6)), std::vector<std::string>(kGood4.begin() + 3, kGood4.end()));
}

// Two IDAT runs: each analysis decodes the first run, and each report counts its rows once.
TEST(ImageData, SecondIdatRunReportsTheSameCounts) {
  auto out = CheckBytes(
      Grey(3, 4).Chunk("IDAT", kStream4).Chunk("tEXt", Str(std::string_view("A\0b", 3))).Chunk("IDAT", kStream4).Iend().Get());
  ASSERT_TRUE(out.Result.Completed);
  EXPECT_EQ(AnalysisTexts(out.Chunk(3)), Join({kGood4, kGood4}));
  EXPECT_TRUE(AnalysisTexts(out.Chunk(5)).empty());
}

// Percentages use the injected decimal separator; without image rows they show 0.
TEST(ImageData, PercentagesWithSeparatorAndWithoutRows) {
  const Bytes raw = Rows({0, 1, 1}, 3);
  auto three = CheckBytes(Grey(3, 3).Chunk("IDAT", Zlib(raw)).Iend().Get(), {true, ','});
  const std::vector<std::string> texts = AnalysisTexts(three.Chunk(3));
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(texts.end() - 6, texts.end()), Stats({1, 2, 0, 0, 0, 0}, 3, ','));
  EXPECT_EQ(texts[texts.size() - 5], "I:filter #0:  1 = 33,33%");

  // Height 0: TotalRows is 0 and nothing is scanned.
  auto none = CheckBytes(Grey(3, 0).Chunk("IDAT", Zlib(raw)).Iend().Get(), {true, ','});
  const std::vector<std::string> noRows = AnalysisTexts(none.Chunk(3));
  ASSERT_GE(noRows.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(noRows.end() - 6, noRows.end()), Stats({0, 0, 0, 0, 0, 0}, 0, ','));
  EXPECT_EQ(noRows.back(), "I:filter #4:  0 = 0,00%");
}

// The walker goes on from where the analysis found the file: a chunk after the one that
// triggered it is still read correctly.
TEST(ImageData, FilePositionIsRestored) {
  auto out = CheckBytes(Grey(3, 4).Chunk("IDAT", kStream4).Chunk("tEXt", Str(std::string_view("A\0b", 3))).Iend().Get());
  ASSERT_TRUE(out.Result.Completed);
  ASSERT_EQ(out.ChunkRows(), 5);
  EXPECT_EQ(TypeText(out.Chunk(5)), "IEND");
  EXPECT_TRUE(out.Chunk(5).CrcMatched());
  EXPECT_EQ(AnalysisTexts(out.Chunk(3)), kGood4);
}

// Analyses on several threads at once, each with its own context, give the single-threaded
// reports: the callbacks find their state through the record only.
TEST(ImageData, ConcurrentAnalysesKeepTheirOwnState) {
  const Bytes files[] = {Grey(3, 4).Chunk("IDAT", kStream4).Iend().Get(),
                         Grey(3, 8, 1).Chunk("IDAT", Zlib(kRawInterlaced)).Iend().Get(),
                         Grey(3, 4).Chunk("IDAT", Zlib(kRawIllegal)).Iend().Get(),
                         Grey(3, 4).Chunk("IDAT", Zlib(Rows({0, 1, 2}, 3))).Iend().Get()};
  std::vector<std::string> expected[4];
  for (int i = 0; i < 4; ++i) expected[i] = AnalysisTexts(CheckBytes(files[i]).Chunk(3));
  std::vector<std::string> mismatches[4];
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 25; ++round) {
        auto out = CheckBytes(files[i]);
        if (AnalysisTexts(out.Chunk(3)) != expected[i]) mismatches[i].push_back("round " + Dec(round));
      }
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(mismatches[i].empty()) << "file " << i;
}

}  // namespace
}  // namespace quillet::test
