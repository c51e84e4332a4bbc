// IDAT: the hint on every IDAT chunk but the last of a run, the consecutiveness and first-chunk
// checks, zero lengths and the count. IEND: the summary with the overhead share and its two
// thresholds.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

const std::string kCrc = "I:CRC ok";
const std::string kHint1 = "I:Hint: Refer to the last IDAT chunk for decompression details";
const std::string kHint2 = "I:and image statistics.";
const std::string kNoGama = "W:No gAMA chunk; gamma value of this image is unknown.";
const std::string kNoIend = "E:Missing IEND chunk.";

// All messages after the walker's four lines, the CRC line shortened to "I:CRC ok", so that the
// lists show whether a message was added before or after the chunk's own check ended.
std::vector<std::string> AfterWalker(const tChunk& chunk) {
  std::vector<std::string> all = Texts(chunk);
  std::vector<std::string> out(all.begin() + std::min<std::ptrdiff_t>(4, std::ssize(all)), all.end());
  for (std::string& line : out)
    if (line.rfind(kCrc + " (", 0) == 0) line = kCrc;
  return out;
}

struct ChunkExpectation {
  int Number;
  std::vector<std::string> Texts;
  uint16_t Worst;
};

struct IdatCase {
  const char* Name;
  uint8_t ColorType;
  Bytes Chunks;  // after IHDR; the file ends behind them (without IEND, which the last chunk
                 // reports), so the image data analysis does not run
  std::vector<ChunkExpectation> Expected;
  int32_t IdatCount;
  int LastIdat;  // chunk number of LastIdatChunk
};

class IdatCases : public ::testing::TestWithParam<IdatCase> {};

TEST_P(IdatCases, MessagesOnEachChunk) {
  const IdatCase& c = GetParam();
  auto out = CheckBytes(PngBuilder().Signature().Ihdr(2, 2, 8, c.ColorType).Raw(c.Chunks).Get());
  ASSERT_TRUE(out.Result.Completed);
  for (const ChunkExpectation& e : c.Expected) {
    EXPECT_EQ(AfterWalker(out.Chunk(e.Number)), e.Texts) << "chunk " << e.Number;
    EXPECT_EQ(out.Chunk(e.Number).WorstSeverity(), e.Worst) << "chunk " << e.Number;
  }
  EXPECT_EQ(out.Ctx->State.IdatCount, c.IdatCount);
  EXPECT_EQ(out.Ctx->State.LastIdatChunk, &out.Chunk(c.LastIdat));
}

Bytes Chunks(std::initializer_list<std::pair<const char*, Bytes>> chunks) {
  PngBuilder png;
  for (const auto& [type, data] : chunks) png.Chunk(type, data);
  return png.Get();
}

INSTANTIATE_TEST_SUITE_P(
    Idat, IdatCases,
    ::testing::Values(
        IdatCase{"ThreeInARunHintOnAllButTheLast", 2,
                 Chunks({{"IDAT", {1}}, {"IDAT", {2}}, {"IDAT", {3}}}),
                 {{2, {kNoGama, kCrc, kHint1, kHint2}, SevWarning},
                  {3, {kCrc, kHint1, kHint2}, SevInfo},
                  {4, {kCrc, kNoIend}, SevError}},
                 3, 4},
        IdatCase{"PaletteImageWithoutPlteOrGama", 3,
                 Chunks({{"IDAT", {1}}, {"IDAT", {2}}}),
                 {{2, {"E:Missing PLTE chunk (required for color type 3).", kNoGama, kCrc, kHint1, kHint2}, SevError},
                  {3, {kCrc, kNoIend}, SevError}},
                 2, 3},
        IdatCase{"PaletteImageWithPlteAndGama", 3,
                 Chunks({{"PLTE", {0, 0, 0, 9, 9, 9}}, {"gAMA", Be32(45455)}, {"IDAT", {1}}}),
                 {{4, {kCrc, kNoIend}, SevError}}, 1, 4},
        IdatCase{"ZeroLengthIsWarnedAndCounted", 0,
                 Chunks({{"gAMA", Be32(45455)}, {"IDAT", {}}, {"IDAT", {1}}}),
                 {{3, {"W:Zero-length IDAT chunk, might cause problems with buggy decoders.", kCrc, kHint1, kHint2},
                   SevWarning},
                  {4, {kCrc, kNoIend}, SevError}},
                 2, 4},
        IdatCase{"UnknownChunkDoesNotBreakTheRun", 0,
                 Chunks({{"IDAT", {1}}, {"ruSt", {}}, {"IDAT", {2}}}),
                 {{2, {kNoGama, kCrc, kHint1, kHint2}, SevWarning},
                  {4, {kCrc, kNoIend}, SevError}},
                 2, 4}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(Idat, KnownChunkBetweenIdatChunksEndsTheRun) {
  auto out = CheckBytes(PngBuilder()
                            .Signature()
                            .Ihdr(2, 2, 8, 0)
                            .Chunk("IDAT", {1})
                            .Chunk("tEXt", Cat({Str("Title"), {0}, Str("x")}))
                            .Chunk("IDAT", {2})
                            .Get());
  EXPECT_EQ(AfterWalker(out.Chunk(4)), (std::vector<std::string>{"E:Multiple IDAT chunks must be consecutive.", kCrc, kNoIend}));
  EXPECT_EQ(out.Chunk(4).WorstSeverity(), SevError);
  // The tEXt chunk ended the first run, so the first IDAT chunk is its own last one.
  std::vector<std::string> first = Texts(out.Chunk(2));
  EXPECT_EQ(std::count(first.begin(), first.end(), kHint1), 0);
}

// IEND sums up; these files are built to an exact size so that the overhead share is known.
struct IendCase {
  const char* Name;
  Bytes File;
  char Separator;
  std::vector<std::string> Expected;
  uint16_t Worst;
};

// Signature, a 1 x 1 IHDR, `idats` IDAT chunks and IEND, `size` bytes in all.
Bytes FileOfSize(int idats, std::size_t size) {
  const std::size_t fixed = 8 + 25 + 12 + 12 * static_cast<std::size_t>(idats);
  PngBuilder png;
  png.Signature().Ihdr(1, 1, 8, 0).Chunk("IDAT", Bytes(size - fixed - static_cast<std::size_t>(idats - 1), 0));
  for (int i = 1; i < idats; ++i) png.Chunk("IDAT", {0});
  png.Iend();
  EXPECT_EQ(png.Get().size(), size);
  return png.Get();
}

class IendCases : public ::testing::TestWithParam<IendCase> {};

TEST_P(IendCases, Summary) {
  const IendCase& c = GetParam();
  auto out = CheckBytes(c.File, {true, c.Separator});
  const tChunk& iend = out.Chunk(out.ChunkRows());
  ASSERT_EQ(TypeText(iend), "IEND");
  EXPECT_EQ(BodyTexts(iend), c.Expected);
  EXPECT_EQ(iend.WorstSeverity(), c.Worst);
  EXPECT_TRUE(iend.CrcMatched());
}

const char* const kReduceHint = "I:Hint: Reduce the number of IDAT chunks to save space.";

INSTANTIATE_TEST_SUITE_P(
    Iend, IendCases,
    ::testing::Values(
        IendCase{"OneIdat", FileOfSize(1, 100), '.', {"I:File contains 1 IDAT chunk."}, SevInfo},
        IendCase{"NoIdat", PngBuilder().Signature().Ihdr(1, 1, 8, 0).Iend().Get(), '.',
                 {"E:Missing IDAT chunk(s); no image data."}, SevError},
        IendCase{"WithData",
                 PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("IDAT", {0}).Chunk("IEND", {1, 2, 3, 4}).Get(), '.',
                 {"E:Illegal chunk length (should be 0 bytes).", "I:File contains 1 IDAT chunk."}, SevError},
        IendCase{"SmallShareNoHint", FileOfSize(2, 100000), '.',
                 {"I:File contains 2 IDAT chunks:", "I:12 bytes overhead = 0.012%"}, SevInfo},
        IendCase{"MiddleShareHint", FileOfSize(2, 1200), '.',
                 {"I:File contains 2 IDAT chunks:", "I:12 bytes overhead = 1.000%", kReduceHint}, SevInfo},
        IendCase{"MiddleShareHintComma", FileOfSize(2, 1200), ',',
                 {"I:File contains 2 IDAT chunks:", "I:12 bytes overhead = 1,000%", kReduceHint}, SevInfo},
        IendCase{"LargeShareWarning", FileOfSize(3, 400), '.',
                 {"I:File contains 3 IDAT chunks:", "I:24 bytes overhead = 6.000%",
                  "W:Number of IDAT chunks should be reduced."},
                 SevWarning},
        IendCase{"LargeShareWarningComma", FileOfSize(3, 400), ',',
                 {"I:File contains 3 IDAT chunks:", "I:24 bytes overhead = 6,000%",
                  "W:Number of IDAT chunks should be reduced."},
                 SevWarning},
        IendCase{"ShareRoundedToThreeDecimals", FileOfSize(4, 7000), ',',
                 {"I:File contains 4 IDAT chunks:", "I:36 bytes overhead = 0,514%", kReduceHint}, SevInfo}),
    [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace quillet::test
