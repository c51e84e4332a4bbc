/*
 * Feeds hand-built PNG streams holding a pHYs, oFFs or tIME chunk to the checker and compares the
 * messages it leaves on that chunk. Tables of Case rows go through Check, which builds the stream,
 * runs it with the row's decimal separator and compares messages, worst severity and CRC result.
 * The message list is compared whole, so an extra or reordered line fails a row. The last test
 * builds its own streams with an IDAT in front, to look at the order rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;

// X, Y (signed 32-bit) and the unit byte of pHYs and oFFs.
Bytes XyUnit(int32_t x, int32_t y, uint8_t unit) {
  // The casts keep the bit pattern, so -7 is written as FF FF FF F9 and has to be read back as
  // signed. With the unit this makes 9 bytes.
  return Cat({Be32(static_cast<uint32_t>(x)), Be32(static_cast<uint32_t>(y)), {unit}});
}

Bytes Time(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
  // Two bytes of year and five single bytes make 7. Values are not range-checked here, so a row
  // can ask for month 13.
  return Cat({Be16(year), {month, day, hour, minute, second}});
}

struct Case {
  const char* Shows;
  std::string Type;
  Bytes Data;
  char Separator;
  Lines Expected;  // the validator's messages
  uint16_t Worst;  // the chunk's recorded worst severity
};

// The chunk alone behind the signature (no IDAT before it), then IEND.
void Check(const Case& c) {
  SCOPED_TRACE(c.Shows);
  auto out = CheckBytes(PngBuilder().Signature().Chunk(c.Type, c.Data).Iend().Get(), {true, c.Separator});
  EXPECT_TRUE(out.Result.Completed);
  // Number 1 is the first chunk behind the signature; no IHDR is written.
  const tChunk& chunk = out.Chunk(1);
  EXPECT_EQ(BodyTexts(chunk), c.Expected);
  EXPECT_EQ(chunk.WorstSeverity(), c.Worst);
  EXPECT_TRUE(chunk.CrcMatched());
}

TEST(PhysOffsTime, Phys) {
  // Unit 1 counts pixels per metre: 2835 / 100 = 28.35 dpcm, times 2.54 = 72.01 dpi. Units 0 and 2
  // print the bare integers. The ratio is X / Y, so 2835 / 1000 = 2.835, and a Y of 0 must not be
  // divided by.
  const Case cases[] = {
      {"metre unit, 72 dpi", "pHYs", XyUnit(2835, 2835, 1), '.',
       {"I:X: 28.35 dpcm = 72.01 dpi", "I:Y: 28.35 dpcm = 72.01 dpi", "I:X/Y ascpect ratio = 1.000"}, SevInfo},
      {"regional decimal comma", "pHYs", XyUnit(2835, 1000, 1), ',',
       {"I:X: 28,35 dpcm = 72,01 dpi", "I:Y: 10,00 dpcm = 25,40 dpi", "I:X/Y ascpect ratio = 2,835"}, SevInfo},
      {"unknown unit: aspect ratio only", "pHYs", XyUnit(3, 2, 0), '.',
       {"I:X: 3", "I:Y: 2", "I:X/Y ascpect ratio = 1.500"}, SevInfo},
      {"negative value shown signed", "pHYs", XyUnit(-7, 2, 0), '.',
       {"I:X: -7", "I:Y: 2", "I:X/Y ascpect ratio = -3.500"}, SevInfo},
      {"unit 2 is unknown", "pHYs", XyUnit(3, 2, 2), '.',
       {"E:Unknown unit specifier 2.", "I:X: 3", "I:Y: 2", "I:X/Y ascpect ratio = 1.500"}, SevError},
      {"Y of 0 leaves the ratio undefined", "pHYs", XyUnit(5, 0, 1), '.',
       {"I:X: 0.05 dpcm = 0.13 dpi", "I:Y: 0.00 dpcm = 0.00 dpi", "I:X/Y ascpect ratio = undefined"}, SevInfo},
      {"short chunk is not decoded", "pHYs", Bytes(8, 1), '.',
       {"E:Illegal chunk length (should be 9 bytes)."}, SevError},
      {"long chunk is decoded from its first bytes", "pHYs", Cat({XyUnit(3, 2, 0), {0xAA}}), '.',
       {"E:Illegal chunk length (should be 9 bytes).", "I:X: 3", "I:Y: 2", "I:X/Y ascpect ratio = 1.500"},
       SevError},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PhysOffsTime, Offs) {
  // Unit 1 counts micrometres: 25400 / 10000 = 2.540 cm and 25400 / 25400 = 1.000 inch.
  const Case cases[] = {
      {"micrometres in cm and inches", "oFFs", XyUnit(25400, -12700, 1), '.',
       {"I:X offset: 2.540 cm = 1.000\"", "I:Y offset: -1.270 cm = -0.500\""}, SevInfo},
      {"regional decimal comma", "oFFs", XyUnit(25400, -12700, 1), ',',
       {"I:X offset: 2,540 cm = 1,000\"", "I:Y offset: -1,270 cm = -0,500\""}, SevInfo},
      {"pixels, negative X", "oFFs", XyUnit(-5, 7, 0), '.', {"I:X offset: -5 pixels", "I:Y offset: 7 pixels"},
       SevInfo},
      {"unknown unit: plain integers", "oFFs", XyUnit(1, 2, 3), '.',
       {"E:Unknown unit specifier 3.", "I:X offset: 1", "I:Y offset: 2"}, SevError},
      {"short chunk is not decoded", "oFFs", Bytes(4, 0), '.', {"E:Illegal chunk length (should be 9 bytes)."},
       SevError},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PhysOffsTime, Time) {
  auto line = [](const char* when) { return std::string("I:time of last modification: ") + when; };
  // The month's length matters just for days 1 to 31: 29 February passes in 2000 (divisible by
  // 400) and fails in 1900. Day 32 gets the plain error alone, and month 13 has no length to
  // compare with. The time line still follows field errors. The escaped question marks keep two of
  // them and the hyphen from forming a trigraph.
  const Case cases[] = {
      {"day and hour unpadded, minute and second two digits", "tIME", Time(1995, 12, 5, 8, 7, 6), '.',
       {line("5-Dec-1995, 8:07:06")}, SevInfo},
      {"29 Feb 1900: not a leap year", "tIME", Time(1900, 2, 29, 0, 0, 0), '.',
       {"E:Illegal day (29) for this month/year.", line("29-Feb-1900, 0:00:00")}, SevError},
      {"29 Feb 2000: leap year", "tIME", Time(2000, 2, 29, 0, 0, 0), '.', {line("29-Feb-2000, 0:00:00")}, SevInfo},
      {"29 Feb 2024: leap year", "tIME", Time(2024, 2, 29, 12, 30, 0), '.', {line("29-Feb-2024, 12:30:00")},
       SevInfo},
      {"29 Feb 2023", "tIME", Time(2023, 2, 29, 0, 0, 0), '.',
       {"E:Illegal day (29) for this month/year.", line("29-Feb-2023, 0:00:00")}, SevError},
      {"30 Feb of a leap year", "tIME", Time(2000, 2, 30, 0, 0, 0), '.',
       {"E:Illegal day (30) for this month/year.", line("30-Feb-2000, 0:00:00")}, SevError},
      {"31 April", "tIME", Time(2001, 4, 31, 0, 0, 0), '.',
       {"E:Illegal day (31) for this month/year.", line("31-Apr-2001, 0:00:00")}, SevError},
      {"day 32: only the plain day error", "tIME", Time(2001, 1, 32, 0, 0, 0), '.',
       {"E:Illegal day (32).", line("32-Jan-2001, 0:00:00")}, SevError},
      {"day 0", "tIME", Time(2001, 1, 0, 0, 0, 0), '.', {"E:Illegal day (0).", line("0-Jan-2001, 0:00:00")},
       SevError},
      {"month 13 shows ??? and is no short month", "tIME", Time(2001, 13, 31, 0, 0, 0), '.',
       {"E:Illegal month (13).", line("31-\?\?\?-2001, 0:00:00")}, SevError},
      {"month 0", "tIME", Time(2001, 0, 1, 0, 0, 0), '.', {"E:Illegal month (0).", line("1-\?\?\?-2001, 0:00:00")},
       SevError},
      {"leap second allowed", "tIME", Time(2016, 12, 31, 23, 59, 60), '.', {line("31-Dec-2016, 23:59:60")},
       SevInfo},
      {"every field out of range, raw numbers shown", "tIME", Time(1899, 6, 31, 24, 123, 61), '.',
       {"E:Illegal year (1899).", "E:Illegal day (31) for this month/year.", "E:Illegal hour (24).",
        "E:Illegal minute (123).", "E:Illegal second (61).", line("31-Jun-1899, 24:123:61")},
       SevError},
      {"no upper year limit", "tIME", Time(65535, 1, 1, 0, 0, 0), '.', {line("1-Jan-65535, 0:00:00")}, SevInfo},
      {"6 data bytes: no time line", "tIME", Bytes(6, 1), '.', {"E:Illegal chunk length (should be 7 bytes)."},
       SevError},
      {"8 data bytes: decoded from the first 7", "tIME", Cat({Time(2001, 1, 1, 0, 0, 0), {9}}), '.',
       {"E:Illegal chunk length (should be 7 bytes).", line("1-Jan-2001, 0:00:00")}, SevError},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PhysOffsTime, PhysAndOffsMustPrecedeImageData) {
  for (const char* type : {"pHYs", "oFFs"}) {
    SCOPED_TRACE(type);
    // IDAT is chunk 1, so the chunk under check is number 2.
    auto out = CheckBytes(PngBuilder().Signature().Chunk("IDAT", {0}).Chunk(type, XyUnit(1, 1, 0)).Iend().Get());
    const Lines body = BodyTexts(out.Chunk(2));
    // Fatal on purpose: reading body[0] of an empty list would be undefined behaviour.
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], "E:" + std::string(type) + " chunk must be before IDAT chunks.");
    EXPECT_EQ(out.Chunk(2).WorstSeverity(), SevError);
  }
  // tIME has no order rule.
  auto out = CheckBytes(PngBuilder().Signature().Chunk("IDAT", {0}).Chunk("tIME", Time(2001, 1, 1, 0, 0, 0)).Get());
  // The whole list is the time line, so the IDAT in front drew no message.
  EXPECT_EQ(BodyTexts(out.Chunk(2)), Lines{"I:time of last modification: 1-Jan-2001, 0:00:00"});
}

}  // namespace
}  // namespace quillet::test
