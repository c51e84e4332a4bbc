// PLTE: colour-type and order errors, the palette size rules and the entry count left for tRNS,
// bKGD and hIST.
#include <gtest/gtest.h>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

struct PlteCase {
  const char* Name;
  uint8_t ColorType, BitDepth;
  std::vector<const char*> Before;  // chunk types (empty data) between IHDR and PLTE
  // Bytes of PLTE data, not entries, so a row can ask for a length that is no multiple of 3.
  std::size_t Length;
  std::vector<std::string> Expected;
  uint16_t Worst;
  // Entry count the run leaves in its state: the length divided by 3, rounded down and not capped
  // at 256, so 900 bytes leave 300.
  int32_t PaletteEntries;
};

class PlteCases : public ::testing::TestWithParam<PlteCase> {};

TEST_P(PlteCases, MessagesInOrder) {
  const PlteCase& c = GetParam();
  PngBuilder png;
  png.Signature().Ihdr(4, 4, c.BitDepth, c.ColorType);
  // Empty data is enough, since the rows test only that these chunks came before PLTE.
  for (const char* type : c.Before) png.Chunk(type);
  png.Chunk("PLTE", Bytes(c.Length, 0x55)).Iend();
  auto out = CheckBytes(png.Get());
  // Chunk 1 is IHDR, so PLTE is number 2 when Before is empty and number 4 behind tRNS and IDAT.
  const tChunk& plte = out.Chunk(static_cast<int>(c.Before.size()) + 2);
  EXPECT_EQ(BodyTexts(plte), c.Expected);
  EXPECT_EQ(plte.WorstSeverity(), c.Worst);
  EXPECT_TRUE(plte.CrcMatched());
  EXPECT_EQ(out.Ctx->State.PaletteEntries, c.PaletteEntries);
}

// Length 770 is 256 whole entries plus 2 bytes, yet it draws the errors for more than 256 entries
// because it exceeds 768 bytes. The depth limit is 2 to the power of the bit depth and applies
// when bit 0 of the colour type is set: type 3 at depth 4 fails with 51 bytes (17 entries, 16
// allowed), type 7 at depth 1 with 3 entries, while type 2 with 300 entries meets just the general
// limit. Order and colour-type errors come before the count line, size errors after it.
INSTANTIATE_TEST_SUITE_P(
    Plte, PlteCases,
    ::testing::Values(
        PlteCase{"Empty", 3, 8, {}, 0,
                 {"I:Number of colors: 0", "E:Palette must contain at least one entry."}, SevError, 0},
        PlteCase{"OneEntry", 3, 8, {}, 3, {"I:Number of colors: 1", "W:Palette contains only one entry."}, SevWarning, 1},
        PlteCase{"Length4", 3, 8, {}, 4,
                 {"I:Number of colors: 1", "E:Palette size not divisible by 3.", "W:Palette contains only one entry."},
                 SevError, 1},
        PlteCase{"TwoEntries", 2, 8, {}, 6, {"I:Number of colors: 2"}, SevInfo, 2},
        PlteCase{"Length770", 3, 8, {}, 770,
                 {"I:Number of colors: 256", "E:Palette size not divisible by 3.",
                  "E:Palette must not contain more than 256 entries.", "E:Bit depth 8 only allows 256 colors."},
                 SevError, 256},
        PlteCase{"FullFor4Bit", 3, 4, {}, 48, {"I:Number of colors: 16"}, SevInfo, 16},
        PlteCase{"OneTooManyFor4Bit", 3, 4, {}, 51,
                 {"I:Number of colors: 17", "E:Bit depth 4 only allows 16 colors."}, SevError, 17},
        PlteCase{"DepthLimitOnlyWithPaletteBit", 2, 8, {}, 900,
                 {"I:Number of colors: 300", "E:Palette must not contain more than 256 entries."}, SevError, 300},
        PlteCase{"UnknownTypeWithPaletteBit", 7, 1, {}, 9,
                 {"E:PLTE chunk is allowed for color types 2, 3 and 6 only.", "I:Number of colors: 3",
                  "E:Bit depth 1 only allows 2 colors."},
                 SevError, 3},
        PlteCase{"Greyscale", 0, 8, {}, 6,
                 {"E:PLTE chunk is allowed for color types 2, 3 and 6 only.", "I:Number of colors: 2"}, SevError, 2},
        PlteCase{"GreyAlpha", 4, 8, {}, 3,
                 {"E:PLTE chunk is allowed for color types 2, 3 and 6 only.", "I:Number of colors: 1",
                  "W:Palette contains only one entry."},
                 SevError, 1},
        PlteCase{"AfterTrnsAndIdat", 3, 8, {"tRNS", "IDAT"}, 6,
                 {"E:PLTE chunk must be before IDAT chunks.", "E:PLTE chunk must be before tRNS chunk.",
                  "I:Number of colors: 2"},
                 SevError, 2},
        PlteCase{"AfterEveryDependentChunk", 6, 8, {"hIST", "bKGD", "tRNS", "IDAT"}, 6,
                 {"E:PLTE chunk must be before IDAT chunks.", "E:PLTE chunk must be before tRNS chunk.",
                  "E:PLTE chunk must be before bKGD chunk.", "E:PLTE chunk must be before hIST chunk.",
                  "I:Number of colors: 2"},
                 SevError, 2}),
    [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace quillet::test
