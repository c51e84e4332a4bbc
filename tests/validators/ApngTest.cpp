// APNG in the PNG Third Edition mode, through whole checks: the fields and the sequence counter
// of acTL, fcTL and fdAT, the frame rules, and each frame's data decompressed and analysed on its
// fdAT records. With the mode off the three chunk types stay unknown.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Format.h"
#include "tests/support/PngBuilder.h"
#include "tests/support/ZlibData.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;

// Compresses at level 6 and yields a complete zlib stream, so the result can serve as IDAT data or
// as the payload of an fdAT chunk.
Bytes Zlib(const Bytes& data) { return ZlibData(data, 6); }

// Filtered rows of a grey 8-bit image: filter byte `filter`, then `width` zero samples.
Bytes Rows(uint32_t width, uint32_t height, uint8_t filter = 0) {
  // The width is widened before the 1 is added, so the sum is taken in size_t. Rows(4, 2) gives 2
  // rows of 5 bytes, 10 in all, with filter bytes at offsets 0 and 5; Rows(2, 1) gives 3 bytes.
  const std::size_t row = std::size_t{width} + 1;
  Bytes raw(row * height, 0);
  for (uint32_t r = 0; r < height; ++r) raw[r * row] = filter;
  return raw;
}

// Eight bytes of data. The default of 0 plays is what the check reports as infinite.
Bytes Actl(uint32_t frames, uint32_t plays = 0) { return Cat({Be32(frames), Be32(plays)}); }
// Builds the 26 data bytes: five 32-bit fields, two 16-bit delay fields and two single bytes. The
// delay numerator is fixed at 1, so the default delay is 1/10 s. Nothing is validated here,
// because the fault cases pass zero sizes, unknown ops and offsets outside the image on purpose.
Bytes Fctl(uint32_t seq, uint32_t w, uint32_t h, uint32_t x = 0, uint32_t y = 0, uint8_t dispose = 0, uint8_t blend = 0,
           uint16_t delayDen = 10) {
  return Cat({Be32(seq), Be32(w), Be32(h), Be32(x), Be32(y), Be16(1), Be16(delayDen), Bytes{dispose, blend}});
}
// The sequence number takes the first four bytes and is not part of the compressed stream; what
// follows it is one piece of the frame's zlib data.
Bytes Fdat(uint32_t seq, const Bytes& data) { return Cat({Be32(seq), data}); }

// A 4 x 2 grey image with gAMA (so that a clean file has no warning at all), up to its IDAT.
PngBuilder Start() {
  PngBuilder b;
  // Rows of a report count from the signature as 0, so IHDR is 1, gAMA is 2 and the first chunk a
  // test adds after Start() is 3. The row numbers expected below depend on this; another chunk
  // here would shift them.
  b.Signature().Ihdr(4, 2, 8, 0).Chunk("gAMA", Be32(45455));
  return b;
}
// Ten bytes before compression, exactly what the 4 x 2 image needs, so the image data adds no
// message of its own to a case about something else.
const Bytes kImage = Zlib(Rows(4, 2));

// The tests compare this call, with the mode on, against CheckBytes without options, which runs
// the classic check.
CheckOutcome Png3(const Bytes& file) { return CheckBytes(file, {true, '.', true}); }

// Matches a whole line, severity prefix included: "W:text" does not find "E:text". A negated Has
// also passes when the wording merely changes, so it needs a positive check of the same text
// beside it.
bool Has(const tChunk& chunk, const std::string& text) {
  // Held in a variable so that both iterators come from the same container.
  const Lines all = Texts(chunk);
  return std::find(all.begin(), all.end(), text) != all.end();
}

// A well-formed animation: frame 0 is the IDAT image, frame 1 a 2 x 1 region whose data is
// split over two fdAT chunks.
Bytes GoodAnimation() {
  // The cut at half falls inside the zlib stream, so neither piece can be inflated alone; the
  // frame is readable only when the data of both fdAT chunks is joined in order.
  const Bytes frame = Zlib(Rows(2, 1));
  const std::size_t half = frame.size() / 2;
  // The fcTL and fdAT chunks share one counter, here 0, 1, 2, 3, and IDAT takes no number. The
  // second region ends at x = 1 + 2 = 3 and y = 1 + 1 = 2, inside the width of 4 and exactly on
  // the height of 2.
  return Start()
      .Chunk("acTL", Actl(2))
      .Chunk("fcTL", Fctl(0, 4, 2))
      .Chunk("IDAT", kImage)
      .Chunk("fcTL", Fctl(1, 2, 1, 1, 1, 1, 1))
      .Chunk("fdAT", Fdat(2, Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(half))))
      .Chunk("fdAT", Fdat(3, Bytes(frame.begin() + static_cast<std::ptrdiff_t>(half), frame.end())))
      .Iend()
      .Get();
}

TEST(Apng, AGoodAnimationChecksCleanAndEachFrameIsAnalysed) {
  const CheckOutcome out = Png3(GoodAnimation());
  // An assertion that stops the test, since the lines below read rows up to 8.
  ASSERT_TRUE(out.Result.Completed) << out.Result.FatalText;
  EXPECT_EQ(out.Ctx->State.ErrorCount, 0);
  // In PNG naming a lowercase second letter marks a private chunk type, which acTL, fcTL and fdAT
  // all have. The gAMA chunk from Start() keeps the other possible warning away.
  EXPECT_EQ(out.Ctx->State.WarningCount, 0);  // no word about the lowercase second letters
  // The whole list is compared, so an extra or reordered line fails too, unlike the Has checks
  // further down.
  EXPECT_EQ(BodyTexts(out.Chunk(3)), (Lines{"I:number of frames: 2", "I:number of plays: 0 (infinite)"}));
  EXPECT_EQ(BodyTexts(out.Chunk(6)),
            (Lines{"I:sequence number: 1", "I:frame size: 2 x 1, offset: 1, 1", "I:delay: 1/10 s = 0.100 s",
                   "I:dispose op: 1 (background)", "I:blend op: 1 (over)"}));
  // The frame's report starts on its first fdAT chunk and ends where its data ended.
  const Lines first = Texts(out.Chunk(7));
  EXPECT_TRUE(Has(out.Chunk(7), "I:Frame 1 (2 x 1), data of 2 fdAT chunks:")) << ::testing::PrintToString(first);
  EXPECT_TRUE(Has(out.Chunk(8), "I:inflate successful"));
  // One filter byte and two samples: the region's own size counts, not the 10 bytes of the full
  // image.
  EXPECT_TRUE(Has(out.Chunk(8), "I:3 bytes decompressed"));
  EXPECT_TRUE(Has(out.Chunk(8), "I:filter #0:  1 = 100.00%"));
  // The expected checksum is computed from the uncompressed row, starting from Adler's initial
  // value 1. For three zero bytes the low half stays 1 and the high half adds up to 3, giving
  // 00030001.
  EXPECT_TRUE(Has(out.Chunk(8), "I:Adler32 check ok (" + Hex(static_cast<uint32_t>(adler32(1, Rows(2, 1).data(), 3)), 8) + ")."));
}

TEST(Apng, WithTheModeOffTheChunksStayUnknown) {
  const CheckOutcome out = CheckBytes(GoodAnimation());
  // Row 5 is left out because it holds the IDAT chunk, which is known in either mode.
  for (int n : {3, 4, 6, 7, 8}) {
    EXPECT_EQ(out.View->Cell(5, static_cast<std::size_t>(n)), "Unknown ancillary chunk") << n;
    // A notice as the worst severity also shows that the fields and sequence numbers of these
    // chunks were not judged.
    EXPECT_EQ(out.Chunk(n).WorstSeverity(), SevNotice) << n;
  }
}

// One broken file and one line its report must contain. Shows becomes the test's name, so it must
// be unique and made of letters and digits.
struct Fault {
  const char* Shows;
  Bytes File;
  int Chunk;         // where the message lands
  std::string Text;  // with its severity prefix
};

class ApngFaults : public ::testing::TestWithParam<Fault> {};

// Asks for the expected line on its row and tolerates others, since one fault may bring further
// messages. Completion is required as well: a fault in the animation must not end the check as a
// fatal one.
TEST_P(ApngFaults, AreReportedOnTheirChunkAndTheCheckGoesOn) {
  const Fault& f = GetParam();
  const CheckOutcome out = Png3(f.File);
  EXPECT_TRUE(out.Result.Completed) << out.Result.FatalText;
  // Stops before a row beyond the report is read, for instance when the check ended early.
  ASSERT_LE(f.Chunk, out.ChunkRows());
  EXPECT_TRUE(Has(out.Chunk(f.Chunk), f.Text)) << ::testing::PrintToString(Texts(out.Chunk(f.Chunk)));
  // The prefix tells the severity. For errors the row itself must be rated as an error; for "W:"
  // and "I:" cases the line alone is enough.
  if (f.Text[0] == 'E') {
    EXPECT_EQ(out.Chunk(f.Chunk).WorstSeverity(), SevError);
  }
}

// Three bytes before compression, exactly one 2 x 1 frame. Cases that use it with a matching fcTL
// therefore have correct frame data and fail for their own reason.
const Bytes kFrame = Zlib(Rows(2, 1));

// Two layouts recur. With the still image outside the animation: acTL 3, IDAT 4, fcTL 5, fdAT 6.
// With the image as frame 0: acTL 3, fcTL 4, IDAT 5. A message lands on the chunk at fault, so
// SequenceGap, with fcTL 0 followed by fdAT 2, reports "expected 1" on row 6.
// FrameWiderThanTheImage has offset 3 plus width 2, which is 5 against 4, on row 5.
INSTANTIATE_TEST_SUITE_P(
    Apng, ApngFaults,
    ::testing::Values(
        Fault{"SequenceGap",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Fdat(2, kFrame)).Iend().Get(),
              6, "E:Sequence number out of order (expected 1)."},
        Fault{"FirstSequenceNotZero",
              Start().Chunk("acTL", Actl(1)).Chunk("fcTL", Fctl(1, 4, 2)).Chunk("IDAT", kImage).Iend().Get(), 4,
              "E:Sequence number out of order (expected 0 in the first fcTL chunk)."},
        Fault{"FrameWiderThanTheImage",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1, 3, 0)).Chunk("fdAT", Fdat(1, kFrame)).Iend().Get(),
              5, "E:Frame exceeds the image width (x offset + width = 5 > 4)."},
        // 0x7FFFFFFF + 0x7FFFFFFF wraps in 32 bits; the sum is taken in 64.
        Fault{"BoundsSummedIn64Bits",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 1, 0x7FFFFFFF, 0, 0x7FFFFFFF)).Iend().Get(),
              5, "E:Frame exceeds the image height (y offset + height = 4294967294 > 2)."},
        // 2^31-1 grey samples and a filter byte do not fit the analysis' 32-bit count.
        Fault{"FrameTooLargeToAnalyse",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 0x7FFFFFFF, 1)).Chunk("fdAT", Fdat(1, kFrame)).Iend().Get(),
              6, "E:Frame too large to analyse (2147483648 bytes of image data)."},
        Fault{"ZeroFrameSize",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 0, 1)).Iend().Get(), 5,
              "E:Frame width and height must be greater than 0."},
        Fault{"UnknownOps",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1, 0, 0, 3, 2)).Chunk("fdAT", Fdat(1, kFrame)).Iend().Get(),
              5, "E:Unknown dispose op 3."},
        Fault{"DelayDenominatorZeroMeansHundredths",
              Start().Chunk("acTL", Actl(1)).Chunk("fcTL", Fctl(0, 4, 2, 0, 0, 0, 0, 0)).Chunk("IDAT", kImage).Iend().Get(), 4,
              "I:delay: 1/100 s = 0.010 s (denominator 0 means 100)"},
        Fault{"FrameZeroMustBeTheWholeImage",
              Start().Chunk("acTL", Actl(1)).Chunk("fcTL", Fctl(0, 2, 2)).Chunk("IDAT", kImage).Iend().Get(), 4,
              "E:The fcTL chunk before the image data describes it as frame 0: offsets must be 0 and the size that of the image."},
        Fault{"TwoFctlBeforeTheImageData",
              Start().Chunk("acTL", Actl(2)).Chunk("fcTL", Fctl(0, 4, 2)).Chunk("fcTL", Fctl(1, 4, 2)).Chunk("IDAT", kImage).Iend().Get(),
              5, "E:Only one fcTL chunk may come before the image data."},
        Fault{"NumFramesAgainstTheFctlCount",
              Start().Chunk("acTL", Actl(3)).Chunk("fcTL", Fctl(0, 4, 2)).Chunk("IDAT", kImage).Iend().Get(), 6,
              "E:Number of frames in the acTL chunk (3) differs from the number of fcTL chunks (1)."},
        Fault{"NumFramesZero", Start().Chunk("acTL", Actl(0)).Chunk("IDAT", kImage).Iend().Get(), 3,
              "E:Number of frames must be greater than 0."},
        Fault{"ActlLength", Start().Chunk("acTL", Be32(1)).Chunk("IDAT", kImage).Iend().Get(), 3,
              "E:Illegal chunk length (should be 8 bytes)."},
        Fault{"ActlAfterTheImageData",
              Start().Chunk("IDAT", kImage).Chunk("acTL", Actl(1)).Chunk("fcTL", Fctl(0, 2, 1)).Iend().Get(), 4,
              "E:acTL chunk must be before IDAT chunks."},
        Fault{"StrayFctlWithoutActl",
              Start().Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Fdat(1, kFrame)).Iend().Get(), 4,
              "E:fcTL chunk without an acTL chunk before the image data (the file is not animated)."},
        Fault{"StrayFdatWithoutActl",
              Start().Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Fdat(1, kFrame)).Iend().Get(), 5,
              "E:fdAT chunk without an acTL chunk before the image data (the file is not animated)."},
        Fault{"FdatBeforeTheImageData",
              Start().Chunk("acTL", Actl(1)).Chunk("fcTL", Fctl(0, 4, 2)).Chunk("fdAT", Fdat(1, kFrame)).Chunk("IDAT", kImage).Iend().Get(),
              5, "E:fdAT chunk must be after IDAT chunks."},
        Fault{"FdatWithoutItsFctl",
              Start().Chunk("acTL", Actl(1)).Chunk("fcTL", Fctl(0, 4, 2)).Chunk("IDAT", kImage).Chunk("fdAT", Fdat(1, kFrame)).Iend().Get(),
              6, "E:fdAT chunk without an fcTL chunk for its frame."},
        Fault{"FdatTooShort",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Bytes{0, 0}).Iend().Get(),
              6, "E:Illegal chunk length (should be at least 4 bytes)."},
        Fault{"FrameWithoutData",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Iend().Get(), 5,
              "E:No fdAT chunk follows this fcTL chunk (frame without data)."},
        Fault{"FctlBetweenIdatChunks",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 4, 2)).Chunk("IDAT", Bytes{}).Iend().Get(), 5,
              "E:fcTL chunk must not be between IDAT chunks."},
        // The frame's own data, judged for the frame's size.
        Fault{"FrameDataForTheWrongSize",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Fdat(1, kImage)).Iend().Get(),
              6, "E:Too many bytes (image requires 3 bytes)."},
        Fault{"FrameDataIllegalFilter",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Fdat(1, Zlib(Rows(2, 1, 7)))).Iend().Get(),
              6, "E:illegal filter bytes:  1 = 100.00%"},
        Fault{"FrameDataBadAdler",
              [] {
                // Works on a copy, as kFrame is shared with the other cases.
                Bytes bad = kFrame;
                // A zlib stream ends with its Adler-32, high byte first, so this turns the stored
                // 00030001 into 00030000. The compressed data before it is untouched, and the
                // mismatch is the one fault.
                bad.back() ^= 1;
                return Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Fdat(1, bad)).Iend().Get();
              }(),
              6, "E:Adler32 check fails (computed: 00030001, stored: 00030000)."},
        Fault{"FrameDataTrailingBytes",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Fdat(1, Cat({kFrame, Bytes{9, 9}}))).Iend().Get(),
              6, "W:2 bytes after the end of the compressed data."},
        Fault{"FrameDataBroken",
              Start().Chunk("acTL", Actl(1)).Chunk("IDAT", kImage).Chunk("fcTL", Fctl(0, 2, 1)).Chunk("fdAT", Fdat(1, Bytes{0x78, 0x9C, 0xFF, 0xFF})).Iend().Get(),
              6, "E:Inflate: invalid data (errorcode 2)."}),
    [](const auto& param) { return std::string(param.param.Shows); });

// A frame that decompresses past the cap gets one error; the check goes on to IEND.
TEST(Apng, FrameDataPastTheCapIsOneErrorAndTheCheckGoesOn) {
  // The 100000 zeros go far beyond both the cap set below and the 10 bytes a 4 x 2 frame needs.
  const Bytes file = Start()
                         .Chunk("acTL", Actl(1))
                         .Chunk("IDAT", kImage)
                         .Chunk("fcTL", Fctl(0, 4, 2))
                         .Chunk("fdAT", Fdat(1, Zlib(Bytes(100000, 0))))
                         .Iend()
                         .Get();
  // The file must exist until CheckFile has read it, so the object stays in scope for the whole
  // test.
  TempFile tmp(file);
  CheckContext ctx;
  ctx.Png3 = true;
  // Set on a context of the test's own, before the check runs; a low cap lets a small file reach
  // it.
  ctx.InflateCap = 1000;
  RecordView view;
  GridReset(ctx, view);
  const CheckResult result = CheckFile(ctx, view, tmp.Path());
  EXPECT_TRUE(result.Completed) << result.FatalText;
  // Signature to IEND make 8 rows, so this shows that the check got past the frame to IEND on row
  // 7. It also guards the reads of row 6.
  ASSERT_EQ(view.RowCount(), 8u);
  EXPECT_TRUE(Has(*view.Record(6),
                  "E:The frame data decompresses to more than 1000 bytes, the limit of this check; the rest is not examined."));
  // The count stops exactly at the cap, and what was decompressed until then is still reported.
  EXPECT_TRUE(Has(*view.Record(6), "I:1000 bytes decompressed"));
}

// The classic chunks under the mode: each row's message with the mode on, and what the classic
// check says instead (empty: nothing).
struct ModeCase {
  // Used as the test's name, with the same limits as in Fault.
  const char* Shows;
  Bytes File;
  int Chunk;
  std::string Png3;     // present with the mode on
  std::string Classic;  // present with the mode off; the Png3 text is then absent
};

class OldChunksUnderTheMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OldChunksUnderTheMode, FollowTheThirdEdition) {
  const ModeCase& c = GetParam();
  // The same bytes go through both checks, so any difference between the reports comes from the
  // mode.
  const CheckOutcome png3 = Png3(c.File);
  const CheckOutcome classic = CheckBytes(c.File);
  EXPECT_TRUE(png3.Result.Completed);
  EXPECT_TRUE(Has(png3.Chunk(c.Chunk), c.Png3)) << ::testing::PrintToString(Texts(png3.Chunk(c.Chunk)));
  // Where only the severity changes, the prefix makes the difference: bKGD above the maximum is
  // "W:" with the mode on and "E:" with it off, with the same words after it.
  EXPECT_FALSE(Has(classic.Chunk(c.Chunk), c.Png3));
  // With an empty Classic nothing more is asked of the classic report; only the absence of the
  // Png3 line has been checked.
  if (!c.Classic.empty()) {
    EXPECT_TRUE(Has(classic.Chunk(c.Chunk), c.Classic)) << ::testing::PrintToString(Texts(classic.Chunk(c.Chunk)));
  }
}

// The keyword strings are built with an explicit length because they contain zero bytes, at which
// a plain literal would end: " Title", the zero and "x" make 8. "A\xA0" and "B" are separate
// literals since B is a hex digit and would be read into the escape. The sample limits follow from
// the bit depth: 4 bits allow up to 15, so 16 is the first value above, and 2 bits allow 3, so 4
// is.
INSTANTIATE_TEST_SUITE_P(
    Png3Mode, OldChunksUnderTheMode,
    ::testing::Values(
        ModeCase{"TrailingBytesAfterTheImageData", Start().Chunk("IDAT", Cat({kImage, Bytes{1, 2, 3}})).Iend().Get(), 3,
                 "W:3 bytes after the end of the compressed data.", "E:Inflate: invalid data (3 bytes left)."},
        ModeCase{"KeywordWithALeadingSpace", Start().Chunk("tEXt", Str(std::string(" Title\0x", 8))).Chunk("IDAT", kImage).Iend().Get(),
                 3, "E:Keyword must not begin with a space.", ""},
        ModeCase{"KeywordWithANoBreakSpace",
                 Start().Chunk("zTXt", Cat({Str(std::string("A\xA0" "B\0\0", 5)), Zlib(Str("text"))})).Chunk("IDAT", kImage).Iend().Get(),
                 3, "E:Keyword contains a no-break space (A0h at offset 1).", ""},
        ModeCase{"KeywordWithConsecutiveSpaces", Start().Chunk("tEXt", Str(std::string("A  B\0x", 6))).Chunk("IDAT", kImage).Iend().Get(),
                 3, "E:Keyword must not contain consecutive spaces (at offset 1).", ""},
        ModeCase{"BackgroundAboveTheBitDepth",
                 PngBuilder().Signature().Ihdr(1, 1, 4, 0).Chunk("bKGD", Be16(16)).Chunk("IDAT", Zlib(Rows(1, 1))).Iend().Get(), 2,
                 "W:bKGD grey level exceeds maximum value 15.", "E:bKGD grey level exceeds maximum value 15."},
        ModeCase{"TransparencyAboveTheBitDepth",
                 PngBuilder().Signature().Ihdr(1, 1, 2, 0).Chunk("tRNS", Be16(4)).Chunk("IDAT", Zlib(Rows(1, 1))).Iend().Get(), 2,
                 "W:tRNS grey level exceeds maximum value 3.", "E:tRNS grey level exceeds maximum value 3."},
        ModeCase{"ExifAfterTheImageData",
                 Start().Chunk("IDAT", kImage).Chunk("eXIf", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}).Iend().Get(), 4,
                 "E:eXIf chunk must be before IDAT chunks.", ""}),
    [](const auto& param) { return std::string(param.param.Shows); });

// A file that ends with its image data (no IEND) still gets the analysis under the mode, with
// the missing IEND; the classic check analyses a run only when a known chunk follows it.
TEST(Png3Mode, ImageDataAtTheEndOfTheFileIsAnalysed) {
  // With no IEND the IDAT chunk on row 3 is the last one, so both the analysis and the message
  // about IEND are expected there.
  const Bytes file = Start().Chunk("IDAT", kImage).Get();
  const CheckOutcome png3 = Png3(file);
  EXPECT_TRUE(Has(png3.Chunk(3), "I:inflate successful"));
  EXPECT_TRUE(Has(png3.Chunk(3), "E:Missing IEND chunk."));
  EXPECT_FALSE(Has(CheckBytes(file).Chunk(3), "I:inflate successful"));
}

// sRGB, iCCP or cICP give the colour space: no word about a missing gAMA under the mode. Without
// any of them the mode says so as a notice (the standard asks nothing of the encoder there), the
// classic check as a warning.
TEST(Png3Mode, NoGammaWarningWhenAColourSpaceIsGiven) {
  // Here sRGB is row 2 and IDAT row 3; in the plain file below IDAT moves up to row 2. The gamma
  // message is looked for on the IDAT row.
  const Bytes file = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("sRGB", {0}).Chunk("IDAT", Zlib(Rows(1, 1))).Iend().Get();
  const std::string text = "No gAMA chunk; gamma value of this image is unknown.";
  // Both prefixes are tried because Has compares whole lines: a message lowered to a notice would
  // slip past the first check.
  EXPECT_FALSE(Has(Png3(file).Chunk(3), "W:" + text));
  EXPECT_FALSE(Has(Png3(file).Chunk(3), "N:" + text));
  // Finding the line in the classic report proves that the wording and row used in the two
  // negative checks are right.
  EXPECT_TRUE(Has(CheckBytes(file).Chunk(3), "W:" + text));
  const Bytes plain = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("IDAT", Zlib(Rows(1, 1))).Iend().Get();
  const CheckOutcome png3 = Png3(plain);
  EXPECT_TRUE(Has(png3.Chunk(2), "N:" + text));
  // The notice must not be counted as a warning.
  EXPECT_EQ(png3.Ctx->State.WarningCount, 0);
  EXPECT_TRUE(Has(CheckBytes(plain).Chunk(2), "W:" + text));
}

}  // namespace
}  // namespace quillet::test
