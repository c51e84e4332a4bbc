// The walker's own lines, stops and prompts, shown on chunk types no validator handles (so the
// expected lists are whole) and on the walker's first lines of known types.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Format.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

// The expected value is computed by the helper over type and data, so a case needs no checksum
// literal and stays right when its bytes are changed.
std::string CrcOk(std::string_view type, const Bytes& data) { return "I:CRC ok (" + Hex(ChunkCrc(type, data), 8) + ")."; }

// One run of the walker over Chunks. Only chunk 1 has its messages listed, and the list must be
// whole: a message too many, too few or out of place fails the case.
struct WalkCase {
  const char* Name;
  Bytes Chunks;  // everything after the signature
  // The reply to each prompt of the run: true lets the walk go on, false ends it at that prompt.
  // It changes nothing in a case whose Prompts are empty.
  bool Answer;
  std::vector<std::string> Expected;  // all messages of chunk 1
  std::vector<std::string> Prompts;
  bool Completed;
};

class WalkerCases : public ::testing::TestWithParam<WalkCase> {};

// The signature is put in front here, so the cases must not bring one of their own.
TEST_P(WalkerCases, MessagesPromptsAndStops) {
  const WalkCase& c = GetParam();
  auto out = CheckBytes(PngBuilder().Signature().Raw(c.Chunks).Get(), {c.Answer, '.'});
  EXPECT_EQ(Texts(out.Chunk(1)), c.Expected);
  EXPECT_EQ(out.Prompts, c.Prompts);
  EXPECT_EQ(out.Result.Completed, c.Completed);
  // A declined prompt ends the run with the same fatal text as a short file does, so one text
  // serves every case that is not completed.
  if (!c.Completed) {
    EXPECT_EQ(out.Result.FatalText, "Premature EOF, or read error!");
  }
}

const std::string kCriticalPrompt = "Unknown critical chunk!\r\nNote that a standard PNG decoder\r\nwould give up now.";
const std::string kNamePrompt =
    "Chunk name contains illegal characters!\r\nNote that a standard PNG decoder\r\nis recommended to give up now.";

// A walk that reaches the end of the file without IEND reports it on the last chunk.
const std::string kNoIend = "E:Missing IEND chunk.";

// Gives a single chunk with a matching CRC and no signature. Cases that need a false length, odd
// type bytes or a wrong CRC use the builder directly.
Bytes ChunkBytes(std::string_view type, const Bytes& data) { return PngBuilder().Chunk(type, data).Get(); }

// The properties follow bit 5 of the type bytes, letters or not: the digit in "IHD2" is 0x32, bit
// set, so safe to copy; 0x1A has it clear, so unsafe. The length is tested against the file before
// its sign. A chunk needs its length plus 12 bytes, so -1 needs 11: with 15 bytes left it is
// called illegal, with 10 it exceeds the file. A declined prompt leaves its own error as the last
// message, with no CRC line and no missing IEND.
INSTANTIATE_TEST_SUITE_P(
    Walker, WalkerCases,
    ::testing::Values(
        WalkCase{"PrivateAncillaryWithReservedBit",
                 ChunkBytes("abcd", {}),
                 true,
                 {"I:*** Chunk #1:", "I:chunk type \"abcd\", length: 0 bytes",
                  "I:properties: ancillary, private, safe to copy", "W:Reserved bit is 1.", "N:Unknown ancillary chunk.",
                  CrcOk("abcd", {}), kNoIend},
                 {},
                 true},
        WalkCase{"MisspelledCriticalGoesOn",
                 ChunkBytes("IHDr", {1, 2, 3}),
                 true,
                 {"I:*** Chunk #1:", "I:chunk type \"IHDr\", length: 3 bytes",
                  "I:properties: critical, public, safe to copy", "E:Unknown critical chunk.",
                  "E:Critical chunk is safe-to-copy.",
                  "W:Name may conflict with public chunk \"IHDR\", possibly misspelled chunk name.",
                  CrcOk("IHDr", {1, 2, 3}), kNoIend},
                 {kCriticalPrompt},
                 true},
        WalkCase{"UnknownCriticalCancelled",
                 ChunkBytes("ABCD", {}),
                 false,
                 {"I:*** Chunk #1:", "I:chunk type \"ABCD\", length: 0 bytes",
                  "I:properties: critical, public, unsafe to copy", "E:Unknown critical chunk."},
                 {kCriticalPrompt},
                 false},
        WalkCase{"DigitInTypeFailsLetterTest",
                 ChunkBytes("IHD2", {}),
                 true,
                 {"I:*** Chunk #1:", "I:chunk type \"IHD2\", length: 0 bytes",
                  "I:properties: critical, public, safe to copy", "E:Chunk name contains illegal characters.",
                  "E:Unknown critical chunk.", "E:Critical chunk is safe-to-copy.", CrcOk("IHD2", {}), kNoIend},
                 {kNamePrompt, kCriticalPrompt},
                 true},
        WalkCase{"ControlBytesShownInHex",
                 PngBuilder().RawChunk(0, {'a', 0x00, 'c', 0x1A}, {}, 0).Get(),
                 false,
                 {"I:*** Chunk #1:", "I:chunk type \"a[00h]c[1Ah]\", length: 0 bytes",
                  "I:properties: ancillary, public, unsafe to copy", "W:Reserved bit is 1.",
                  "E:Chunk name contains illegal characters."},
                 {kNamePrompt},
                 false},
        WalkCase{"WrongCrcKeepsWorstOfOtherMessages",
                 PngBuilder().ChunkBadCrc("abcd", {9}, 0x00010000).Get(),
                 true,
                 {"I:*** Chunk #1:", "I:chunk type \"abcd\", length: 1 bytes",
                  "I:properties: ancillary, private, safe to copy", "W:Reserved bit is 1.", "N:Unknown ancillary chunk.",
                  "E:CRC fails (computed: " + Hex(ChunkCrc("abcd", {9}), 8) +
                      ", stored: " + Hex(ChunkCrc("abcd", {9}) ^ 0x00010000u, 8) + ").",
                  kNoIend},
                 {},
                 true},
        WalkCase{"LengthOneMoreThanFileHolds",
                 PngBuilder().RawChunk(5, Str("abcd"), {1, 2, 3, 4}, 0).Get(),
                 true,
                 {"I:*** Chunk #1:", "I:chunk type \"abcd\", length: 5 bytes",
                  "I:properties: ancillary, private, safe to copy", "W:Reserved bit is 1.",
                  "E:Chunk length exceeds file size."},
                 {},
                 false},
        WalkCase{"MissingCrcBytes",
                 PngBuilder().Chunk("abcd", {1, 2}).Truncate(4).Get(),
                 true,
                 {"I:*** Chunk #1:", "I:chunk type \"abcd\", length: 2 bytes",
                  "I:properties: ancillary, private, safe to copy", "W:Reserved bit is 1.",
                  "E:Chunk length exceeds file size."},
                 {},
                 false},
        WalkCase{"Bit31LengthWithRoom",
                 PngBuilder().RawChunk(0xFFFFFFFFu, Str("abcd"), {0, 0, 0}, 0).Get(),  // 15 bytes left
                 true,
                 {"I:*** Chunk #1:", "I:chunk type \"abcd\", length: -1 bytes",
                  "I:properties: ancillary, private, safe to copy", "W:Reserved bit is 1.",
                  "E:Illegal chunk length (bit 31 is 1)."},
                 {},
                 false},
        WalkCase{"Bit31LengthWithoutRoom",
                 PngBuilder().RawChunk(0xFFFFFFFFu, Str("abcd"), {0, 0}, 0).Truncate(4).Get(),  // 10 bytes left, fewer than 11
                 true,
                 {"I:*** Chunk #1:", "I:chunk type \"abcd\", length: -1 bytes",
                  "I:properties: ancillary, private, safe to copy", "W:Reserved bit is 1.",
                  "E:Chunk length exceeds file size."},
                 {},
                 false},
        WalkCase{"HeaderCutShort",
                 Bytes{0, 0, 0, 0, 'a', 'b'},
                 true,
                 {"I:*** Chunk #1:", "E:Premature end of file, or read error."},
                 {},
                 false}),
    [](const ::testing::TestParamInfo<WalkCase>& p) { return std::string(p.param.Name); });

// The upper boundary of the length test: 100 data bytes and 12 of framing use up exactly the 112
// bytes after the signature. LengthOneMoreThanFileHolds above is the other side of it, needing 17
// bytes where 16 are left.
TEST(Walker, LengthExactlyFillingTheFileIsAccepted) {
  auto out = CheckBytes(PngBuilder().Signature().Chunk("abcd", Bytes(100, 7)).Get());
  EXPECT_TRUE(out.Result.Completed);
  EXPECT_TRUE(out.Chunk(1).CrcMatched());
}

// The length 7 is passed explicitly because the literal holds a zero byte, at which a plain C
// string would end: five letters, the zero and one character of text.
TEST(Walker, KnownTypeStartsWithContentsLine) {
  auto out = CheckBytes(PngBuilder().Signature().Chunk("tEXt", Str(std::string_view("Title\0x", 7))).Get());
  auto texts = Texts(out.Chunk(1));
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[1], "I:chunk type \"tEXt\", length: 7 bytes");
  EXPECT_EQ(texts[2], "I:properties: ancillary, public, safe to copy");
  EXPECT_EQ(texts[3], "I:contents: Textual data");
  EXPECT_EQ(out.View->Cell(5, 1), "Textual data");
}

// A textual chunk may come any number of times, pHYs once. Chunks 1 to 4 are the three texts and
// the first pHYs, so none of them may carry the error; chunk 5 is the second pHYs and must.
TEST(Walker, RepetitionRules) {
  auto out = CheckBytes(PngBuilder()
                            .Signature()
                            .Chunk("tEXt", Str(std::string_view("a\0b", 3)))
                            .Chunk("tEXt", Str(std::string_view("a\0b", 3)))
                            .Chunk("tEXt", Str(std::string_view("a\0b", 3)))
                            .Chunk("pHYs", Bytes(9, 0))
                            .Chunk("pHYs", Bytes(9, 0))
                            .Get());
  const std::string repeated = "E:This chunk type must not appear more than once.";
  for (int n = 1; n <= 4; ++n) {
    auto texts = Texts(out.Chunk(n));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), repeated), 0) << "chunk " << n;
  }
  auto fifth = Texts(out.Chunk(5));
  ASSERT_GE(fifth.size(), 5u);
  EXPECT_EQ(fifth[4], repeated);  // right after the contents line; the chunk is still validated
}

// The question comes before the header of the extra chunk is read. The error is therefore the
// second message, ahead of any type line, and after a refusal the row still exists but shows the
// type as unknown.
TEST(Walker, DataAfterIend) {
  const Bytes file = PngBuilder().Signature().Iend().Chunk("abcd").Get();
  for (bool answer : {true, false}) {
    auto out = CheckBytes(file, {answer, '.'});
    ASSERT_EQ(out.ChunkRows(), 2);
    auto texts = Texts(out.Chunk(2));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "E:File contains data after IEND chunk.");
    EXPECT_EQ(out.Prompts, std::vector<std::string>{"File contains data after IEND chunk!"});
    EXPECT_EQ(out.Result.Completed, answer);
    EXPECT_EQ(out.View->Cell(1, 2), answer ? " abcd" : " ????");
  }
}

// Three bytes cannot hold the eight of a length and a type, so the second chunk gets a record but
// no header. Its status of 0 means severity error with the CRC bit clear.
TEST(Walker, FewBytesAfterIendEndTheRun) {
  auto out = CheckBytes(PngBuilder().Signature().Iend().Raw({1, 2, 3}).Get());
  EXPECT_FALSE(out.Result.Completed);
  EXPECT_EQ(Texts(out.Chunk(2)).back(), "E:Premature end of file, or read error.");
  EXPECT_EQ(out.Chunk(2).Status, 0);
}

// The chunk announces 100 bytes, but only the four of its CRC follow, so the walk stops at the
// length test.
TEST(Walker, StoppedChunkShowsErrorAndUnverifiedCrc) {
  auto out = CheckBytes(PngBuilder().Signature().RawChunk(100, Str("abcd"), {}, 0).Get());
  EXPECT_EQ(out.Chunk(1).Status, 0);
  EXPECT_EQ(out.View->Cell(5, 1), "");  // stopped before the lookup
}

// Status is the severity shifted left by one, with bit 0 set when the CRC matched. The capital C
// in "abCd" clears the reserved bit, so the warning of chunk 1 is gone and the notice about an
// unknown type is the worst left. Chunk 3 differs from chunk 2 only in its CRC, which shows that a
// CRC error does not raise the stored severity.
TEST(Walker, StatusHoldsCrcBitAndWorstSeverity) {
  auto out = CheckBytes(PngBuilder().Signature().Chunk("abcd").Chunk("abCd").ChunkBadCrc("abCd").Iend().Get());
  EXPECT_EQ(out.Chunk(1).Status, (SevWarning << 1) | 1);  // reserved bit warning, CRC ok
  EXPECT_EQ(out.Chunk(2).Status, (SevNotice << 1) | 1);
  EXPECT_EQ(out.Chunk(3).Status, SevNotice << 1);  // CRC error counts only in bit 0 and the totals
  EXPECT_EQ(out.Ctx->State.ErrorCount, 2);  // the CRC error and IEND's "Missing IDAT chunk(s)"
}

}  // namespace
}  // namespace quillet::test
