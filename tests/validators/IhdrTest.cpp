// IHDR: the decoded header, the geometry messages with their numbers and order, and the geometry
// left in the check state for the image data analysis.
#include <gtest/gtest.h>

#include "tests/support/PngBuilder.h"
#include "validators/ImageGeometry.h"

namespace quillet::test {
namespace {

// Packs the arguments into the 13 data bytes of an IHDR chunk: two big-endian 32-bit sizes, then
// five single bytes. The parameters are not in file order: interlace comes before compression and
// filter, because many cases set it while the other two mostly stay 0. IhdrData(3, 2, 4, 0, 2, 1,
// 7) therefore means interlace type 2, compression method 1 and filter type 7.
Bytes IhdrData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0,
               uint8_t compression = 0, uint8_t filter = 0) {
  // The byte order here is the one the decoder reads: compression, filter, interlace. Swapping any
  // two would still give 13 bytes and a matching CRC, so only the expected texts would show the
  // mistake.
  return Cat({Be32(width), Be32(height), {depth, colorType, compression, filter, interlace}});
}

// These texts are compared in full, severity letter included, so a change of wording in the
// validator has to be repeated here. The method lines appear in the order compression, filter,
// interlace, after the color type line if there is one.
const std::string kComp = "I:compression method 0 (deflate/32K)";
const std::string kFilter = "I:filter type 0 (adaptive/5)";
const std::string kNone = "I:interlace type 0 (none)";
const std::string kAdam7 = "I:interlace type 1 (Adam7)";
// Follows the row sizes in every expected list. The extra byte is why an RGB row of 100 pixels is
// 301 bytes and not 300.
const std::string kNote = "I:Note: The number of bytes per row includes the filter type byte.";
// The first half of a two-line note; both halves are separate messages and stand directly after
// the width line, ahead of the color type. The 1 x 1 interlaced case gets them because passes 2 to
// 7 each have no columns or no rows.
const std::string kEmpty1 = "I:Note: one or more passes are completely empty,";
const std::string kEmpty2 = "I:this might cause problems with buggy decoders.";
// Comes first in a list, and decoding goes on after it. A longer chunk is read up to byte 13; in a
// shorter one the fields that are not there count as 0, so 9 bytes holding 5, 2 and depth 8 are
// taken as greyscale, not interlaced.
const std::string kLengthError = "E:Illegal chunk length (should be 13 bytes).";

// One header and the full list of what is said about it. The numbers in the texts are those of
// signed 32-bit arithmetic, wraps included, so a row that shows a negative size is a deliberate
// expectation and has to stay as it is when the code under test moves to wider types.
struct IhdrCase {
  const char* Name;
  // Raw bytes and not separate fields, so that a case can also hold a chunk that is too long, too
  // short or empty.
  Bytes Data;  // IHDR chunk data
  // The order counts: size and depth line, geometry errors and warnings, color type, methods, row
  // sizes, note, totals. The lists hold neither the walker's lines nor the CRC line.
  std::vector<std::string> Expected;  // the validator's messages on the chunk
  // The highest severity among the messages, not that of the last one: a width of 80000000h with a
  // height of 70000 gives both an error and a warning, and SevError is expected.
  uint16_t Worst;
};

// Carries no state of its own; each row of the table below becomes a separate test with a freshly
// built file.
class IhdrCases : public ::testing::TestWithParam<IhdrCase> {};

// Builds signature, IHDR and IEND around the case data. The IHDR goes in through Chunk, which
// takes data of any length. There is no IDAT chunk, but that error is put on the IEND chunk and so
// does not disturb the list compared here.
TEST_P(IhdrCases, MessagesInOrder) {
  const IhdrCase& c = GetParam();
  auto out = CheckBytes(PngBuilder().Signature().Chunk("IHDR", c.Data).Iend().Get());
  // Chunks are counted from 1 behind the signature, so number 1 is the IHDR.
  const tChunk& ihdr = out.Chunk(1);
  // Compares whole vectors: a message that is missing, added or in another place fails the case.
  EXPECT_EQ(BodyTexts(ihdr), c.Expected);
  EXPECT_EQ(ihdr.WorstSeverity(), c.Worst);
  // Whatever the validator read, the CRC covers the whole chunk.
  ASSERT_FALSE(ihdr.Messages.empty());
  // rfind with start position 0 can match only at the start, so this is a prefix test. The rest of
  // the line depends on the data and is left open. The assertion above must come first, since
  // back() on an empty vector is undefined.
  EXPECT_EQ(ihdr.Messages.back().Text.rfind("CRC ok (", 0), 0u);
  // Even the cases with an illegal header expect the check to run to its end; an IHDR error is a
  // message and does not stop the walk.
  EXPECT_TRUE(out.Result.Completed);
}

// Row size is pixel bytes plus 1, total is row size times rows: 100 x 50 RGB gives 301 * 50 =
// 15050. In the overflowing interlaced case pass 5 has 1073741825 * 2 = 2147483650, which wraps to
// -2147483646; pass 6 has 4294967300, which wraps to 4. The seven wrapped totals add up to 15. The
// value count is a wrapped shift too: depth 31 gives -2147483648 and depth 32 gives 1. A name
// becomes part of the test name, so it must be unique in its table and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ihdr, IhdrCases,
    ::testing::Values(
        IhdrCase{"Rgb100x50",
                 IhdrData(100, 50, 8, 2),
                 {"I:width: 100, height: 50, bit depth: 8 (256 values/sample)", "I:color type 2 (RGB), 3 bytes per pixel",
                  kComp, kFilter, kNone, "I:bytes per row: 301", kNote,
                  "I:The complete uncompressed image requires 15050 bytes."},
                 SevInfo},
        IhdrCase{"InterlacedRgb8x8",
                 IhdrData(8, 8, 8, 2, 1),
                 {"I:width: 8, height: 8, bit depth: 8 (256 values/sample)", "I:color type 2 (RGB), 3 bytes per pixel",
                  kComp, kFilter, kAdam7,
                  "I:pass 1: 1 x 1, bytes per row: 4, total bytes: 4",
                  "I:pass 2: 1 x 1, bytes per row: 4, total bytes: 4",
                  "I:pass 3: 2 x 1, bytes per row: 7, total bytes: 7",
                  "I:pass 4: 2 x 2, bytes per row: 7, total bytes: 14",
                  "I:pass 5: 4 x 2, bytes per row: 13, total bytes: 26",
                  "I:pass 6: 4 x 4, bytes per row: 13, total bytes: 52",
                  "I:pass 7: 8 x 4, bytes per row: 25, total bytes: 100", kNote,
                  "I:The complete uncompressed image requires 207 bytes.",
                  "I:(After defiltering and deinterlacing: 192 bytes.)"},
                 SevInfo},
        IhdrCase{"Grey1x1",
                 IhdrData(1, 1, 8, 0),
                 {"I:width: 1, height: 1, bit depth: 8 (256 values/sample)",
                  "I:color type 0 (greyscale), 1 byte per pixel", kComp, kFilter, kNone, "I:bytes per row: 2", kNote,
                  "I:The complete uncompressed image requires 2 bytes."},
                 SevInfo},
        IhdrCase{"InterlacedGrey1x1HasEmptyPasses",
                 IhdrData(1, 1, 8, 0, 1),
                 {"I:width: 1, height: 1, bit depth: 8 (256 values/sample)", kEmpty1, kEmpty2,
                  "I:color type 0 (greyscale), 1 byte per pixel", kComp, kFilter, kAdam7,
                  "I:pass 1: 1 x 1, bytes per row: 2, total bytes: 2",
                  "I:pass 2: 0 x 1, bytes per row: 0, total bytes: 0 (empty)",
                  "I:pass 3: 1 x 0, bytes per row: 0, total bytes: 0 (empty)",
                  "I:pass 4: 0 x 1, bytes per row: 0, total bytes: 0 (empty)",
                  "I:pass 5: 1 x 0, bytes per row: 0, total bytes: 0 (empty)",
                  "I:pass 6: 0 x 1, bytes per row: 0, total bytes: 0 (empty)",
                  "I:pass 7: 1 x 0, bytes per row: 0, total bytes: 0 (empty)", kNote,
                  "I:The complete uncompressed image requires 2 bytes.",
                  "I:(After defiltering and deinterlacing: 1 bytes.)"},
                 SevInfo},
        IhdrCase{"HeightZeroGivesRowOverflowAndIllegalHeight",
                 IhdrData(10, 0, 8, 0),
                 {"I:width: 10, height: 0, bit depth: 8 (256 values/sample)",
                  "E:Number of bytes per row causes 31 bit overflow.", "E:Illegal height.",
                  "I:color type 0 (greyscale), 1 byte per pixel", kComp, kFilter, kNone, "I:bytes per row: 0", kNote,
                  "I:The complete uncompressed image requires 0 bytes."},
                 SevError},
        IhdrCase{"RowSizeWrapsNegative",
                 IhdrData(268435456, 1, 16, 6),
                 {"I:width: 268435456, height: 1, bit depth: 16 (65536 values/sample)", "W:Width >= 64K.",
                  "E:Number of bytes per row causes 31 bit overflow.", "I:color type 6 (RGB+alpha), 8 bytes per pixel",
                  kComp, kFilter, kNone, "I:bytes per row: -2147483647", kNote,
                  "I:The complete uncompressed image requires -2147483647 bytes."},
                 SevError},
        IhdrCase{"Width64KAtBitDepth1",
                 IhdrData(65536, 1, 1, 0),
                 {"I:width: 65536, height: 1, bit depth: 1 (2 values/sample)", "W:Width >= 64K.",
                  "I:color type 0 (greyscale), 8 pixels per byte", kComp, kFilter, kNone, "I:bytes per row: 8193", kNote,
                  "I:The complete uncompressed image requires 8193 bytes."},
                 SevWarning},
        IhdrCase{"Width64KAtBitDepth8",
                 IhdrData(65536, 1, 8, 0),
                 {"I:width: 65536, height: 1, bit depth: 8 (256 values/sample)", "W:Width >= 64K.",
                  "W:Number of bytes per row >= 64K.", "I:color type 0 (greyscale), 1 byte per pixel", kComp, kFilter,
                  kNone, "I:bytes per row: 65537", kNote, "I:The complete uncompressed image requires 65537 bytes."},
                 SevWarning},
        IhdrCase{"InterlacedPassesOver64KAndOverflowing",
                 IhdrData(268435456, 8, 16, 6, 1),
                 {"I:width: 268435456, height: 8, bit depth: 16 (65536 values/sample)", "W:Width >= 64K.",
                  "W:Pass 1: number of bytes per row >= 64K.", "W:Pass 2: number of bytes per row >= 64K.",
                  "W:Pass 3: number of bytes per row >= 64K.", "W:Pass 4: number of bytes per row >= 64K.",
                  "W:Pass 5: number of bytes per row >= 64K.", "W:Pass 6: number of bytes per row >= 64K.",
                  "E:Pass 7: number of bytes per row causes 31 bit overflow.",
                  "I:color type 6 (RGB+alpha), 8 bytes per pixel", kComp, kFilter, kAdam7,
                  "I:pass 1: 33554432 x 1, bytes per row: 268435457, total bytes: 268435457",
                  "I:pass 2: 33554432 x 1, bytes per row: 268435457, total bytes: 268435457",
                  "I:pass 3: 67108864 x 1, bytes per row: 536870913, total bytes: 536870913",
                  "I:pass 4: 67108864 x 2, bytes per row: 536870913, total bytes: 1073741826",
                  "I:pass 5: 134217728 x 2, bytes per row: 1073741825, total bytes: -2147483646",
                  "I:pass 6: 134217728 x 4, bytes per row: 1073741825, total bytes: 4",
                  "I:pass 7: 268435456 x 4, bytes per row: -2147483647, total bytes: 4", kNote,
                  "I:The complete uncompressed image requires 15 bytes.",
                  "I:(After defiltering and deinterlacing: 0 bytes.)"},
                 SevError},
        IhdrCase{"IllegalWidthSkipsRowSizesAndLargeHeightWarns",
                 IhdrData(0x80000000u, 70000, 8, 0),
                 {"I:width: -2147483648, height: 70000, bit depth: 8 (256 values/sample)", "E:Illegal width.",
                  "W:Height >= 64K.", "I:color type 0 (greyscale), 1 byte per pixel", kComp, kFilter, kNone,
                  "I:bytes per row: -2147483647", kNote,
                  "I:The complete uncompressed image requires 70000 bytes."},
                 SevError},
        IhdrCase{"PaletteAtBitDepth16",
                 IhdrData(4, 4, 16, 3),
                 {"I:width: 4, height: 4, bit depth: 16 (65536 values/sample)",
                  "E:Illegal color type / bit depth combination.", "I:color type 3 (color mapped), 2 bytes per pixel",
                  kComp, kFilter, kNone, "I:bytes per row: 9", kNote,
                  "I:The complete uncompressed image requires 36 bytes."},
                 SevError},
        IhdrCase{"UnknownColorTypeHasNoColorLine",
                 IhdrData(4, 4, 8, 5),
                 {"I:width: 4, height: 4, bit depth: 8 (256 values/sample)",
                  "E:Unknown color type 5. (Assuming 1 byte/pixel.)", kComp, kFilter, kNone, "I:bytes per row: 5", kNote,
                  "I:The complete uncompressed image requires 20 bytes."},
                 SevError},
        IhdrCase{"BitDepth32WrapsTheValueCount",
                 IhdrData(2, 2, 32, 0),
                 {"I:width: 2, height: 2, bit depth: 32 (1 values/sample)", "E:Illegal bit depth.",
                  "E:Illegal color type / bit depth combination.", "I:color type 0 (greyscale), 4 bytes per pixel", kComp,
                  kFilter, kNone, "I:bytes per row: 9", kNote, "I:The complete uncompressed image requires 18 bytes."},
                 SevError},
        IhdrCase{"BitDepth31ShowsNegativeValueCount",
                 IhdrData(1, 1, 31, 3),
                 {"I:width: 1, height: 1, bit depth: 31 (-2147483648 values/sample)", "E:Illegal bit depth.",
                  "E:Illegal color type / bit depth combination.", "I:color type 3 (color mapped), 3 bytes per pixel",
                  kComp, kFilter, kNone, "I:bytes per row: 4", kNote, "I:The complete uncompressed image requires 4 bytes."},
                 SevError},
        // No pixel layout at all: the geometry takes 1 byte per pixel.
        IhdrCase{"RgbAtBitDepth2HasNoLayout",
                 IhdrData(10, 3, 2, 2),
                 {"I:width: 10, height: 3, bit depth: 2 (4 values/sample)",
                  "E:Illegal color type / bit depth combination.", "I:color type 2 (RGB), 0 pixels per byte", kComp,
                  kFilter, kNone, "I:bytes per row: 11", kNote, "I:The complete uncompressed image requires 33 bytes."},
                 SevError},
        IhdrCase{"InterlacedBitDepth0HasNoLayout",
                 IhdrData(8, 8, 0, 3, 1),
                 {"I:width: 8, height: 8, bit depth: 0 (1 values/sample)", "E:Illegal bit depth.",
                  "E:Illegal color type / bit depth combination.", "I:color type 3 (color mapped), 0 pixels per byte",
                  kComp, kFilter, kAdam7,
                  "I:pass 1: 1 x 1, bytes per row: 2, total bytes: 2",
                  "I:pass 2: 1 x 1, bytes per row: 2, total bytes: 2",
                  "I:pass 3: 2 x 1, bytes per row: 3, total bytes: 3",
                  "I:pass 4: 2 x 2, bytes per row: 3, total bytes: 6",
                  "I:pass 5: 4 x 2, bytes per row: 5, total bytes: 10",
                  "I:pass 6: 4 x 4, bytes per row: 5, total bytes: 20",
                  "I:pass 7: 8 x 4, bytes per row: 9, total bytes: 36", kNote,
                  "I:The complete uncompressed image requires 79 bytes.",
                  "I:(After defiltering and deinterlacing: 64 bytes.)"},
                 SevError},
        IhdrCase{"UnknownMethodsAreErrorsAndUnknownInterlaceIsOnePass",
                 IhdrData(3, 2, 4, 0, 2, 1, 7),
                 {"I:width: 3, height: 2, bit depth: 4 (16 values/sample)",
                  "I:color type 0 (greyscale), 2 pixels per byte", "E:Unknown compression method 1.",
                  "E:Unknown filter type 7.", "E:Unknown interlace type 2.", "I:bytes per row: 3", kNote,
                  "I:The complete uncompressed image requires 6 bytes."},
                 SevError},
        IhdrCase{"LongChunkDecodesThe13Bytes",
                 Cat({IhdrData(100, 50, 8, 2), {1, 2, 3, 4, 5, 6, 7}}),
                 {kLengthError, "I:width: 100, height: 50, bit depth: 8 (256 values/sample)",
                  "I:color type 2 (RGB), 3 bytes per pixel", kComp, kFilter, kNone, "I:bytes per row: 301", kNote,
                  "I:The complete uncompressed image requires 15050 bytes."},
                 SevError},
        IhdrCase{"ShortChunkLeavesTrailingFieldsZero",
                 Cat({Be32(5), Be32(2), {8}}),
                 {kLengthError, "I:width: 5, height: 2, bit depth: 8 (256 values/sample)",
                  "I:color type 0 (greyscale), 1 byte per pixel", kComp, kFilter, kNone, "I:bytes per row: 6", kNote,
                  "I:The complete uncompressed image requires 12 bytes."},
                 SevError},
        IhdrCase{"EmptyChunkIsReportedInFull",
                 {},
                 {kLengthError, "I:width: 0, height: 0, bit depth: 0 (1 values/sample)", "E:Illegal width.",
                  "E:Illegal height.", "E:Illegal bit depth.", "E:Illegal color type / bit depth combination.",
                  "I:color type 0 (greyscale), 0 pixels per byte", kComp, kFilter, kNone, "I:bytes per row: 0", kNote,
                  "I:The complete uncompressed image requires 0 bytes."},
                 SevError}),
    [](const auto& p) { return std::string(p.param.Name); });

// The geometry the image data analysis reads.
struct GeometryCase {
  // Used as the test name. InterlacedRgb8x8 also occurs in the table of IhdrCases, which is
  // allowed because the suites differ.
  const char* Name;
  Bytes Data;
  // For the layouts listed, one of the first two is 0 unless a pixel is exactly one byte: 16-bit
  // grey with alpha has 4 and 0, a 2-bit palette has 0 and 4, 8-bit grey has 1 and 1. Pixels per
  // byte round down, so depth 3 gives 8 / 3 = 2, and a row of 5 pixels takes 3 bytes plus the
  // filter byte.
  uint8_t BytesPerPixel, PixelsPerByte, PassCount;
  // BytesPerRow includes the filter type byte, but is 0 for a pass without columns or without
  // rows: a 0 x 1 pass is {0, 1, 0}, not {0, 1, 1}.
  std::vector<std::array<int32_t, 3>> Passes;  // Width, Height, BytesPerRow of passes 1 to PassCount
  // TotalRows adds up the heights of all passes, also of those with zero width. For 1 x 1
  // interlaced that is 1 + 1 + 0 + 1 + 0 + 1 + 0 = 4, although only pass 1 holds data and
  // ImageDataSize is 2.
  int32_t TotalRows, ImageDataSize;
};

class GeometryCases : public ::testing::TestWithParam<GeometryCase> {};

// Runs the same kind of file as the message test but looks at the numbers kept in the check state,
// which the messages show only in part: TotalRows, for one, appears in no text.
TEST_P(GeometryCases, StateHoldsThePassTable) {
  const GeometryCase& c = GetParam();
  auto out = CheckBytes(PngBuilder().Signature().Chunk("IHDR", c.Data).Iend().Get());
  // A reference into the context held by `out`, so `out` has to stay alive until the last
  // comparison.
  const CheckState& s = out.Ctx->State;
  EXPECT_EQ(s.BytesPerPixel, c.BytesPerPixel);
  EXPECT_EQ(s.PixelsPerByte, c.PixelsPerByte);
  // Stops here on a mismatch, as the pass by pass comparison below would then only repeat the same
  // failure.
  ASSERT_EQ(s.PassCount, c.PassCount);
  // Goes through all seven entries whatever PassCount is, so that a value left in an unused entry
  // is found.
  for (std::size_t p = 0; p < 7; ++p) {
    std::array<int32_t, 3> got{s.Passes[p].Width, s.Passes[p].Height, s.Passes[p].BytesPerRow};
    // Passes beyond the listed ones are expected to be zero; the braces value-initialize the
    // array. For a 5 x 3 image without interlacing, entry 0 comes from the table and entries 1 to
    // 6 are compared with {0, 0, 0}.
    std::array<int32_t, 3> want = p < c.Passes.size() ? c.Passes[p] : std::array<int32_t, 3>{};
    EXPECT_EQ(got, want) << "pass " << p + 1;
  }
  EXPECT_EQ(s.TotalRows, c.TotalRows);
  EXPECT_EQ(s.ImageDataSize, c.ImageDataSize);
  // Where the real size fits in 32 bits nothing wrapped, and the 64-bit count agrees.
  const int64_t size64 = FilteredSize64(s);
  // Beyond INT32_MAX the 32-bit size has wrapped and the two counts differ by design. The sizes
  // listed reach 207 at most, so the comparison runs for each row; the condition lets a wrapping
  // header be added without a false failure.
  if (size64 <= INT32_MAX) {
    EXPECT_EQ(size64, c.ImageDataSize);
  }
}

// For 3 x 8 interlaced, pass 2 starts at column 4 and gets no pixels but still counts its one row.
// The pass sizes are 2 + 0 + 2 + 4 + 6 + 8 + 16 = 38 bytes, and the heights 1 + 1 + 1 + 2 + 2 + 4
// + 4 give 15 rows.
INSTANTIATE_TEST_SUITE_P(
    Ihdr, GeometryCases,
    ::testing::Values(
        GeometryCase{"InterlacedRgb8x8", IhdrData(8, 8, 8, 2, 1), 3, 0, 7,
                     {{1, 1, 4}, {1, 1, 4}, {2, 1, 7}, {2, 2, 7}, {4, 2, 13}, {4, 4, 13}, {8, 4, 25}}, 15, 207},
        GeometryCase{"Interlaced1x1CountsRowsOfZeroWidthPasses", IhdrData(1, 1, 8, 0, 1), 1, 1, 7,
                     {{1, 1, 2}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 4, 2},
        GeometryCase{"InterlacedOneRowHigh", IhdrData(8, 1, 8, 0, 1), 1, 1, 7,
                     {{1, 1, 2}, {1, 1, 2}, {2, 0, 0}, {2, 1, 3}, {4, 0, 0}, {4, 1, 5}, {8, 0, 0}}, 4, 12},
        GeometryCase{"InterlacedWidth3", IhdrData(3, 8, 8, 0, 1), 1, 1, 7,
                     {{1, 1, 2}, {0, 1, 0}, {1, 1, 2}, {1, 2, 2}, {2, 2, 3}, {1, 4, 2}, {3, 4, 4}}, 15, 38},
        GeometryCase{"GreyAlpha16", IhdrData(5, 3, 16, 4), 4, 0, 1, {{5, 3, 21}}, 3, 63},
        GeometryCase{"Palette2Bit", IhdrData(5, 3, 2, 3), 0, 4, 1, {{5, 3, 3}}, 3, 9},
        GeometryCase{"Grey8SetsBothLayoutFields", IhdrData(5, 3, 8, 0), 1, 1, 1, {{5, 3, 6}}, 3, 18},
        GeometryCase{"BitDepth3RoundsPixelsPerByteDown", IhdrData(5, 3, 3, 0), 0, 2, 1, {{5, 3, 4}}, 3, 12}),
    [](const auto& p) { return std::string(p.param.Name); });

// The first header is interlaced and the second is not, so anything the second one fails to reset
// would remain visible in the pass table or in the sums.
TEST(Ihdr, SecondHeaderIsReportedAndReplacesTheGeometry) {
  auto out = CheckBytes(PngBuilder().Signature().Ihdr(1, 1, 8, 0, 1).Ihdr(100, 50, 8, 2).Get());
  std::vector<std::string> body = BodyTexts(out.Chunk(2));
  // Needed before the three index accesses below. Only the start of the list is compared; the
  // decoded header goes on after it.
  ASSERT_GE(body.size(), 3u);
  // Both placement errors come before the decoded values, and neither keeps the header from being
  // read.
  EXPECT_EQ(body[0], "E:This chunk type must not appear more than once.");
  EXPECT_EQ(body[1], "E:This chunk must be the first one in a PNG file.");
  EXPECT_EQ(body[2], "I:width: 100, height: 50, bit depth: 8 (256 values/sample)");
  const CheckState& s = out.Ctx->State;
  EXPECT_EQ(s.PassCount, 1);
  // Height is the field that tells: pass 2 of a 1 x 1 interlaced image is 0 x 1, so its width is 0
  // with or without the reset, while its height would still be 1.
  EXPECT_EQ(s.Passes[1].Height, 0);  // pass 2 of the interlaced header is gone
  EXPECT_EQ(s.TotalRows, 50);
  // 50 rows of 301 bytes. Had the sums been continued instead of restarted, the 2 bytes and 4 rows
  // of the first header would be included.
  EXPECT_EQ(s.ImageDataSize, 15050);
}

// The counterpart of the case above: a single IHDR behind another chunk. It gets the position
// error but not the one for a repeated chunk, which would otherwise stand at index 0.
TEST(Ihdr, NotFirstChunk) {
  auto out = CheckBytes(PngBuilder().Signature().Chunk("abcd").Ihdr(1, 1, 8, 0).Get());
  std::vector<std::string> body = BodyTexts(out.Chunk(2));
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body[0], "E:This chunk must be the first one in a PNG file.");
  EXPECT_EQ(out.Chunk(2).WorstSeverity(), SevError);
}

}  // namespace
}  // namespace quillet::test
