// cHRM: labels with their blanks, range and sum errors, short and long chunks, the plausibility
// warnings and the two y relations at their bound.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;

// Stored values (coordinate × 100000) in file order: white x, y, red x, y, green x, y, blue x, y.
using Values = std::array<uint32_t, 8>;

// Feeds cHRM chunks with chosen values through whole checks and compares the complete message
// list, the worst severity and the CRC result. The tables start from the sRGB primaries, change
// single values by index with With(), and turn them into chunk data with ChrmData(), which can
// also stop early to make a short chunk. Expected texts are put together from kSrgbLines in the
// same way. Check() runs one case and finds the cHRM record by its type, because the chunks placed
// before it shift its row.
constexpr Values kSrgb = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};

// Each value takes 4 bytes, so a count of 6 makes a 24-byte chunk. The count must not exceed the 8
// values of the array.
Bytes ChrmData(const Values& v, std::size_t count = 8) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) out = Cat({out, Be32(v[i])});
  return out;
}

// Takes the array by value, so kSrgb stays unchanged and calls can be nested to alter several
// values. The index follows the file order: 3 is red y, 5 green y, 7 blue y.
Values With(Values v, std::size_t index, uint32_t value) {
  v[index] = value;
  return v;
}

// Values are shown rounded to two decimals, so 31270 appears as 0.31. The lines stand in file
// order, which lets the helpers below cut the list at an index.
const Lines kSrgbLines = {"I:White Point X: 0.31", "I:White Point Y: 0.33", "I:  Red X: 0.64", "I:  Red Y: 0.33",
                          "I:Green X: 0.30",       "I:Green Y: 0.60",       "I: Blue X: 0.15", "I: Blue Y: 0.06"};

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first n lines of kSrgbLines, then more.
Lines SrgbLines(std::size_t n, const Lines& more = {}) {
  // n may be at most 8, the number of lines; a larger one would run past the end of the list.
  Lines out(kSrgbLines.begin(), kSrgbLines.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// One chunk and its full expected outcome. Separator comes last with a default, so just the
// decimal comma case has to name it.
struct Case {
  const char* Shows;
  Bytes Before;  // chunks between IHDR and cHRM
  Bytes Data;
  Lines Expected;  // the validator's messages
  uint16_t Worst;
  char Separator = '.';
};

void Check(const Case& c) {
  // Puts the case name on every failure inside this function, which is needed because all cases of
  // a table share one test.
  SCOPED_TRACE(c.Shows);
  // Before goes in unchanged right after IHDR, so it must consist of complete chunks without a
  // signature.
  auto out = CheckBytes(PngBuilder().Signature().Ihdr(1, 1, 8, 2).Raw(c.Before).Chunk("cHRM", c.Data).Iend().Get(),
                        {true, c.Separator});
  EXPECT_TRUE(out.Result.Completed);
  const tChunk* chrm = nullptr;
  // Starts at row 1 and skips empty records. If several cHRM chunks were present, the last one
  // would be kept. The pointer refers to a record of out.View, so out has to stay alive until the
  // end of the function.
  for (int n = 1; n <= out.ChunkRows(); ++n)
    if (const auto& r = out.View->Record(static_cast<std::size_t>(n)); r && TypeText(*r) == "cHRM") chrm = r;
  // Leaves this function but not the calling loop, so the remaining cases still run.
  ASSERT_NE(chrm, nullptr);
  // Compares the whole list, so the order of messages counts and an unexpected one fails.
  EXPECT_EQ(BodyTexts(*chrm), c.Expected);
  EXPECT_EQ(chrm->WorstSeverity(), c.Worst);
  EXPECT_TRUE(chrm->CrcMatched());  // skipped bytes went into the CRC too
}

const std::string kRange = "E:Value must be in the range 0.0 to 0.8.";
const std::string kSum = "E:X + Y must be less than 1.0.";
const std::string kLength = "E:Illegal chunk length (should be 32 bytes).";
const std::string kRedBlue = "W:Unusual Red / Blue Y ratio, probably an error.";
const std::string kGreenRed = "W:Unusual Green / Red Y ratio, probably an error.";

TEST(Chrm, ValuesAndErrors) {
  // Red y 0.05 would draw two warnings if the plausibility tests ran on a short chunk.
  const Values lowRed = With(kSrgb, 3, 5000);
  // Range errors follow the value they judge, and the sum error comes after y. Both work on the
  // stored integers, not on the rounded text: 80001 is shown as 0.80 but is out of range.
  // 0x80000000 read as signed is -2147483648, shown as -21474.84; added to 99999 it stays far
  // below 1.0, so no sum error is expected. In the 36-byte case the length is wrong but all eight
  // values are there, so the plausibility tests do run: blue y 6000 times 1.5 is 9000, more than
  // red y 5000.
  const Case cases[] = {
      {"sRGB: eight values, silent", {}, ChrmData(kSrgb), kSrgbLines, SevInfo},
      {"regional decimal comma", {}, ChrmData(kSrgb),
       {"I:White Point X: 0,31", "I:White Point Y: 0,33", "I:  Red X: 0,64", "I:  Red Y: 0,33", "I:Green X: 0,30",
        "I:Green Y: 0,60", "I: Blue X: 0,15", "I: Blue Y: 0,06"},
       SevInfo, ','},
      {"24 bytes: six values, no plausibility tests", {}, ChrmData(lowRed, 6),
       {kLength, "I:White Point X: 0.31", "I:White Point Y: 0.33", "I:  Red X: 0.64", "I:  Red Y: 0.05",
        "I:Green X: 0.30", "I:Green Y: 0.60"},
       SevError},
      {"30 bytes: seven values, the last 2 bytes skipped", {}, Cat({ChrmData(lowRed, 7), {0x12, 0x34}}),
       {kLength, "I:White Point X: 0.31", "I:White Point Y: 0.33", "I:  Red X: 0.64", "I:  Red Y: 0.05",
        "I:Green X: 0.30", "I:Green Y: 0.60", "I: Blue X: 0.15"},
       SevError},
      {"36 bytes: eight values with the tests, 4 bytes skipped", {}, Cat({ChrmData(lowRed), Be32(0xFFFFFFFF)}),
       {kLength, "I:White Point X: 0.31", "I:White Point Y: 0.33", "I:  Red X: 0.64", "I:  Red Y: 0.05",
        "I:Green X: 0.30", "I:Green Y: 0.60", "I: Blue X: 0.15", "I: Blue Y: 0.06",
        "W:  Red Y is unusually low, probably an error.", kRedBlue},
       SevError},
      {"empty chunk", {}, {}, {kLength}, SevError},
      {"x 0.85 out of range, sum 0.95 below 1", {}, ChrmData(With(With(kSrgb, 0, 85000), 1, 10000), 2),
       {kLength, "I:White Point X: 0.85", kRange, "I:White Point Y: 0.10"}, SevError},
      {"0.60 + 0.50 reaches 1.0", {}, ChrmData(With(With(kSrgb, 0, 60000), 1, 50000), 2),
       {kLength, "I:White Point X: 0.60", "I:White Point Y: 0.50", kSum}, SevError},
      {"0.8 is in range, 0.80001 is not", {}, ChrmData(With(With(kSrgb, 0, 80000), 1, 80001), 2),
       {kLength, "I:White Point X: 0.80", "I:White Point Y: 0.80", kRange, kSum}, SevError},
      {"2^31 reads negative and lowers the sum", {}, ChrmData(With(With(kSrgb, 0, 0x80000000u), 1, 99999), 2),
       {kLength, "I:White Point X: -21474.84", kRange, "I:White Point Y: 1.00", kRange}, SevError},
      {"after PLTE and IDAT, the IDAT error first", PngBuilder().Chunk("PLTE", Bytes(3, 0)).Chunk("IDAT", {}).Get(),
       ChrmData(kSrgb), Join({"E:cHRM chunk must be before IDAT chunks.", "E:cHRM chunk must be before PLTE chunk."}, kSrgbLines),
       SevError},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Chrm, Plausibility) {
  // These chunks are all complete, as the tests need eight values. At the bound, 22000 times 1.5
  // is exactly 33000 and passes; 22001 gives 33001.5, more than red y 33000, and warns although
  // 0.22 is shown both times. Likewise 34000 times 1.5 is 51000, so green y 50999 warns while
  // still shown as 0.51. Warnings on single values come first, in the order blue, green, red, and
  // those on the relations after them.
  const Case cases[] = {
      {"Adobe RGB primaries are silent too", {}, ChrmData(With(With(kSrgb, 4, 21000), 5, 71000)),
       Join(SrgbLines(4), {"I:Green X: 0.21", "I:Green Y: 0.71", "I: Blue X: 0.15", "I: Blue Y: 0.06"}),
       SevInfo},
      {"blue y 0.30: high, and too close to red y", {}, ChrmData(With(kSrgb, 7, 30000)),
       SrgbLines(7, {"I: Blue Y: 0.30", "W: Blue Y is unusually high, probably an error.", kRedBlue}), SevWarning},
      {"red y high, green y low, in this order", {}, ChrmData({31270, 32900, 25000, 70000, 30000, 30000, 15000, 30000}),
       {"I:White Point X: 0.31", "I:White Point Y: 0.33", "I:  Red X: 0.25", "I:  Red Y: 0.70", "I:Green X: 0.30",
        "I:Green Y: 0.30", "I: Blue X: 0.15", "I: Blue Y: 0.30", "W: Blue Y is unusually high, probably an error.",
        "W:Green Y is unusually low, probably an error.", "W:  Red Y is unusually high, probably an error.", kGreenRed},
       SevWarning},
      // The relations hold while the higher y exceeds the lower by half of the lower (ratio 1.5).
      {"red y 0.33 over blue y 0.22: at the bound", {}, ChrmData(With(kSrgb, 7, 22000)),
       SrgbLines(7, {"I: Blue Y: 0.22"}), SevInfo},
      {"red y 0.33 over blue y 0.22001: past it", {}, ChrmData(With(kSrgb, 7, 22001)),
       SrgbLines(7, {"I: Blue Y: 0.22", kRedBlue}), SevWarning},
      {"green y 0.51 over red y 0.34: at the bound", {}, ChrmData(With(With(kSrgb, 3, 34000), 5, 51000)),
       Join(SrgbLines(3), {"I:  Red Y: 0.34", "I:Green X: 0.30", "I:Green Y: 0.51", "I: Blue X: 0.15", "I: Blue Y: 0.06"}),
       SevInfo},
      {"green y 0.50999 over red y 0.34: past it", {}, ChrmData(With(With(kSrgb, 3, 34000), 5, 50999)),
       Join(SrgbLines(3),
            {"I:  Red Y: 0.34", "I:Green X: 0.30", "I:Green Y: 0.51", "I: Blue X: 0.15", "I: Blue Y: 0.06", kGreenRed}),
       SevWarning},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace quillet::test
