// tRNS: the palette listing (16 to a line, 3-wide fields), the opaque-run hint, the entry limits,
// grey and RGB levels against the bit depth. bKGD: index, grey and colour. hIST: its length.
// The transparent-background cross-check in whichever of tRNS and bKGD comes second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ChunkCase.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;
using Case = ChunkCase;

// Each level takes two bytes, high byte first, whatever the bit depth. An 8-bit image can
// therefore be given a level such as 256, which the range check has to catch.
Bytes Rgb(uint16_t r, uint16_t g, uint16_t b) { return Cat({Be16(r), Be16(g), Be16(b)}); }

// The first list is taken by value and appended to, so a braced list can be passed and the second
// list stays unchanged for the next case that uses it.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kAlphaHeader = "I:Alpha values for palette indices:";

TEST(TrnsBkgdHist, PaletteTransparency) {
  // 256 zero alpha values: sixteen lines of sixteen "  0" fields.
  Lines zeros;
  // 256 values at 16 to a line make 16 identical lines. They are the expected listing of both
  // 300-entry cases, as each of them stops at 256 values.
  for (int line = 0; line < 16; ++line) {
    std::string text = "  0";
    // The first field has no separator before it, so the loop starts at 1 and adds fifteen fields
    // of four characters. A full line is 3 + 15 * 4 = 63 characters long, with no space at its
    // end.
    for (int i = 1; i < 16; ++i) text += "   0";
    zeros.push_back("I:" + text);
  }
  // The fields of a case are its name, colour type, bit depth, the chunks placed before the tested
  // one, the tested type and its data, then the expected lines and the worst severity among them.
  // The hint counts 255s back from the last value: 200 255 255 255 gives 3, while 255 255 128 0
  // gives none despite its opaque start. The two limits exclude each other here: 300 values
  // against 256 palette entries break the palette limit alone, and against 300 entries the 256
  // limit alone. In both the full count of 300 is still reported before the error.
  const Case cases[] = {
      {"20 entries: a full line of 16, then 4; the last 3 opaque", 3, 8, Plte(20), "tRNS",
       {0, 12, 255, 128, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 100, 200, 255, 255, 255},
       {"I:number of entries: 20", kAlphaHeader,
        "I:  0  12 255 128   1   2   3   4   5   6   7   8   9  10  11 100", "I:200 255 255 255",
        "N:Hint: The last 3 indices are fully opaque, thus redundant."},
       SevNotice},
      {"a line of 15 characters; last value below 255: no hint", 3, 8, Plte(4), "tRNS", {255, 255, 128, 0},
       {"I:number of entries: 4", kAlphaHeader, "I:255 255 128   0"}, SevInfo},
      {"all opaque: the count is the number listed", 3, 8, Plte(4), "tRNS", {255, 255, 255},
       {"I:number of entries: 3", kAlphaHeader, "I:255 255 255", "N:Hint: The last 3 indices are fully opaque, thus redundant."},
       SevNotice},
      {"exactly 16: one line, nothing left over", 3, 8, Plte(16), "tRNS", Bytes(16, 7),
       {"I:number of entries: 16", kAlphaHeader, "I:  7   7   7   7   7   7   7   7   7   7   7   7   7   7   7   7"},
       SevInfo},
      {"empty chunk: the count only", 3, 8, Plte(4), "tRNS", {}, {"I:number of entries: 0"}, SevInfo},
      {"more than the palette: only the palette's entries listed", 3, 8, Plte(2), "tRNS", {1, 2, 3},
       {"I:number of entries: 3", "E:tRNS chunk contains more entries than the palette.", kAlphaHeader, "I:  1   2"},
       SevError},
      {"300 entries, 256 in the palette: no more-than-256 error", 3, 8, Plte(256), "tRNS", Bytes(300, 0),
       Join({"I:number of entries: 300", "E:tRNS chunk contains more entries than the palette.", kAlphaHeader}, zeros),
       SevError},
      {"300 entries, 300 in the palette: cut at 256", 3, 8, Plte(300), "tRNS", Bytes(300, 0),
       Join({"I:number of entries: 300", "E:tRNS chunk contains more than 256 entries.", kAlphaHeader}, zeros),
       SevError},
      {"no PLTE: after-PLTE error, nothing to list", 3, 8, {}, "tRNS", {0, 0},
       {"E:tRNS chunk must be after PLTE chunk.", "I:number of entries: 2",
        "E:tRNS chunk contains more entries than the palette."},
       SevError},
      {"after IDAT", 3, 8, Cat({Plte(1), Idat()}), "tRNS", {0},
       {"E:tRNS chunk must be before IDAT chunks.", "I:number of entries: 1", kAlphaHeader, "I:  0"}, SevError},
  };
  for (const Case& c : cases) CheckChunkCase(c);
}

// The highest valid level is 2^depth - 1, so 1 for 1 bit and 255 for 8 bits. At 16 bits it is
// 65535, the most that two bytes can hold, so no value can fail there.
TEST(TrnsBkgdHist, GreyAndRgbTransparency) {
  // A wrong length is an error but does not stop the decoding: the whole two-byte levels that are
  // present are still reported, after this line. One byte holds no level, so the message stands
  // alone.
  const std::string kGreyLength = "E:Illegal chunk length (should be 2 bytes).";
  // The same rule for RGB: 4 bytes give red and green, and 7 bytes give all three levels with the
  // last byte ignored.
  const std::string kRgbLength = "E:Illegal chunk length (should be 6 bytes).";
  // A range error follows directly on the line of its own level, so the one for green stands
  // between green and blue. The alpha types get their error first and are then decoded as grey or
  // RGB. The type 4 case holds two bytes and passes the length check; the type 6 case holds four
  // and fails it as well. Colour type 5 yields no line at all, not even a length error.
  const Case cases[] = {
      {"8-bit grey 255 is the maximum", 0, 8, {}, "tRNS", Be16(255), {"I:transparent grey level: 255"}, SevInfo},
      {"8-bit grey 256 exceeds it", 0, 8, {}, "tRNS", Be16(256),
       {"I:transparent grey level: 256", "E:tRNS grey level exceeds maximum value 255."}, SevError},
      {"1-bit grey 2", 0, 1, {}, "tRNS", Be16(2),
       {"I:transparent grey level: 2", "E:tRNS grey level exceeds maximum value 1."}, SevError},
      {"16-bit grey never out of range", 0, 16, {}, "tRNS", Be16(65535), {"I:transparent grey level: 65535"}, SevInfo},
      {"grey, 1 byte: nothing decoded", 0, 8, {}, "tRNS", {7}, {kGreyLength}, SevError},
      {"grey, 4 bytes: the first 2 decoded", 0, 8, {}, "tRNS", Cat({Be16(7), Be16(9)}),
       {kGreyLength, "I:transparent grey level: 7"}, SevError},
      {"grey+alpha: not allowed, then decoded as grey", 4, 8, {}, "tRNS", Be16(3),
       {"E:tRNS chunk not allowed for full alpha images (color types 4 and 6).", "I:transparent grey level: 3"},
       SevError},
      {"8-bit RGB, green out of range", 2, 8, {}, "tRNS", Rgb(1, 256, 255),
       {"I:transparent level (R): 1", "I:transparent level (G): 256", "E:tRNS level exceeds maximum value 255.",
        "I:transparent level (B): 255"},
       SevError},
      {"RGB+alpha: not allowed, then RGB with a 6-byte length check", 6, 16, {}, "tRNS", Cat({Be16(1), Be16(2)}),
       {"E:tRNS chunk not allowed for full alpha images (color types 4 and 6).", kRgbLength,
        "I:transparent level (R): 1", "I:transparent level (G): 2"},
       SevError},
      {"RGB, 7 bytes: three levels, one byte skipped", 2, 16, {}, "tRNS", Cat({Rgb(1, 2, 3), {9}}),
       {kRgbLength, "I:transparent level (R): 1", "I:transparent level (G): 2", "I:transparent level (B): 3"},
       SevError},
      {"unknown colour type: nothing decoded", 5, 8, {}, "tRNS", {1, 2}, {}, SevInfo},
      {"grey after IDAT", 0, 8, Idat(), "tRNS", Be16(0),
       {"E:tRNS chunk must be before IDAT chunks.", "I:transparent grey level: 0"}, SevError},
  };
  for (const Case& c : cases) CheckChunkCase(c);
}

// An index must be below the number of palette entries: with 5 entries, 4 passes and 5 fails.
// Without a PLTE the number is 0, so even index 0 is out of range and is reported in addition to
// the order error.
TEST(TrnsBkgdHist, Background) {
  // Unlike tRNS, bKGD is accepted for colour types 4 and 6, so those cases expect no error. The
  // bytes 0, 1, 2 in an RGB image give red as 0 * 256 + 1 = 1, and the single byte left over is
  // not a level.
  const Case cases[] = {
      {"palette index", 3, 8, Plte(5), "bKGD", {4}, {"I:background color index: 4"}, SevInfo},
      {"index 5 of 5 entries", 3, 8, Plte(5), "bKGD", {5},
       {"I:background color index: 5", "E:bKGD index exceeds number of palette entries."}, SevError},
      {"palette without PLTE", 3, 8, {}, "bKGD", {0},
       {"E:bKGD chunk must be after PLTE chunk.", "I:background color index: 0",
        "E:bKGD index exceeds number of palette entries."},
       SevError},
      {"palette, empty chunk", 3, 8, Plte(5), "bKGD", {}, {"E:Illegal chunk length (should be 1 bytes)."}, SevError},
      {"8-bit grey 256", 0, 8, {}, "bKGD", Be16(256),
       {"I:background grey level: 256", "E:bKGD grey level exceeds maximum value 255."}, SevError},
      {"grey+alpha is allowed, decoded as grey", 4, 16, {}, "bKGD", Be16(65535), {"I:background grey level: 65535"},
       SevInfo},
      {"8-bit RGB, blue out of range", 2, 8, {}, "bKGD", Rgb(255, 0, 300),
       {"I:background color (R): 255", "I:background color (G): 0", "I:background color (B): 300",
        "E:bKGD color exceeds maximum value 255."},
       SevError},
      {"RGB+alpha is allowed", 6, 8, {}, "bKGD", Rgb(1, 2, 3),
       {"I:background color (R): 1", "I:background color (G): 2", "I:background color (B): 3"}, SevInfo},
      {"RGB, 3 bytes: one level", 2, 8, {}, "bKGD", {0, 1, 2},
       {"E:Illegal chunk length (should be 6 bytes).", "I:background color (R): 1"}, SevError},
      {"after IDAT", 0, 8, Idat(), "bKGD", Be16(0),
       {"E:bKGD chunk must be before IDAT chunks.", "I:background grey level: 0"}, SevError},
  };
  for (const Case& c : cases) CheckChunkCase(c);
}

// A histogram of the right length adds no lines, so an empty list is the expected result of a good
// chunk.
TEST(TrnsBkgdHist, Histogram) {
  // Five palette entries need 5 * 2 = 10 bytes, and the message names that number rather than the
  // 8 found. The two order cases use data of matching length, 0 bytes for no palette and 2 bytes
  // for one entry, so that the order error is the only line.
  const Case cases[] = {
      {"two bytes per palette entry", 3, 8, Plte(5), "hIST", Bytes(10, 1), {}, SevInfo},
      {"wrong length names 10", 3, 8, Plte(5), "hIST", Bytes(8, 1), {"E:Illegal chunk length (should be 10 bytes)."},
       SevError},
      {"RGB image: the palette still sets the length", 2, 8, Plte(3), "hIST", Bytes(6, 0), {}, SevInfo},
      {"palette image without PLTE", 3, 8, {}, "hIST", {}, {"E:hIST chunk must be after PLTE chunk."}, SevError},
      {"after IDAT", 3, 8, Cat({Plte(1), Idat()}), "hIST", Bytes(2, 0), {"E:hIST chunk must be before IDAT chunks."},
       SevError},
  };
  for (const Case& c : cases) CheckChunkCase(c);
}

// The chunk that comes second reports; the first never does.
TEST(TrnsBkgdHist, TransparentBackground) {
  // Used for grey and RGB images, where the two chunks match only if all their levels are equal; a
  // difference in blue alone is enough to prevent it.
  const std::string kColor = "W:Background color is transparent.";
  // Used for palette images, where the background index is looked up among the alpha values: with
  // 255 0 255, index 1 is transparent and index 2 is not.
  const std::string kIndex = "W:Background index is transparent.";
  // The first chunk of the pair goes into the field for preceding chunks, so only the lines of the
  // second are compared. The cases with short or empty chunks use black or index 0 on purpose: if
  // a missing value were taken as zero, it would match and bring a false warning. When tRNS comes
  // second, its index warning precedes the line that lists the values, and it outranks the hint in
  // the worst severity.
  const Case cases[] = {
      {"grey: bKGD 7, then tRNS 7", 0, 8, ChunkBytes("bKGD", Be16(7)), "tRNS", Be16(7),
       {"I:transparent grey level: 7", kColor}, SevWarning},
      {"grey: tRNS 7, then bKGD 7", 0, 8, ChunkBytes("tRNS", Be16(7)), "bKGD", Be16(7),
       {"I:background grey level: 7", kColor}, SevWarning},
      {"grey: tRNS 7, then bKGD 8", 0, 8, ChunkBytes("tRNS", Be16(7)), "bKGD", Be16(8), {"I:background grey level: 8"},
       SevInfo},
      {"RGB: bKGD, then the same tRNS", 2, 16, ChunkBytes("bKGD", Rgb(1, 2, 3)), "tRNS", Rgb(1, 2, 3),
       {"I:transparent level (R): 1", "I:transparent level (G): 2", "I:transparent level (B): 3", kColor}, SevWarning},
      {"RGB: tRNS, then the same bKGD", 2, 16, ChunkBytes("tRNS", Rgb(1, 2, 3)), "bKGD", Rgb(1, 2, 3),
       {"I:background color (R): 1", "I:background color (G): 2", "I:background color (B): 3", kColor}, SevWarning},
      {"RGB: blue differs", 2, 16, ChunkBytes("tRNS", Rgb(1, 2, 3)), "bKGD", Rgb(1, 2, 4),
       {"I:background color (R): 1", "I:background color (G): 2", "I:background color (B): 4"}, SevInfo},
      {"RGB: an empty tRNS names no colour, even against black", 2, 8, ChunkBytes("bKGD", Rgb(0, 0, 0)), "tRNS", {},
       {"E:Illegal chunk length (should be 6 bytes)."}, SevError},
      {"RGB: a short bKGD names no colour, even against black", 2, 8, ChunkBytes("tRNS", Rgb(0, 0, 0)), "bKGD", Be16(0),
       {"E:Illegal chunk length (should be 6 bytes).", "I:background color (R): 0"}, SevError},
      // A chunk too short to name its colour or index gives the other one nothing to compare.
      {"RGB: a short bKGD, then tRNS black", 2, 8, ChunkBytes("bKGD", Be16(0)), "tRNS", Rgb(0, 0, 0),
       {"I:transparent level (R): 0", "I:transparent level (G): 0", "I:transparent level (B): 0"}, SevInfo},
      {"grey: a short tRNS, then bKGD 0", 0, 8, ChunkBytes("tRNS", {0}), "bKGD", Be16(0), {"I:background grey level: 0"},
       SevInfo},
      {"palette: an empty bKGD, then tRNS with index 0 transparent", 3, 8, Cat({Plte(3), ChunkBytes("bKGD", {})}), "tRNS",
       {0}, {"I:number of entries: 1", kAlphaHeader, "I:  0"}, SevInfo},
      {"palette: tRNS 255 0 255, then bKGD 1", 3, 8, Cat({Plte(3), ChunkBytes("tRNS", {255, 0, 255})}), "bKGD", {1},
       {"I:background color index: 1", kIndex}, SevWarning},
      {"palette: tRNS 255 0 255, then bKGD 2", 3, 8, Cat({Plte(3), ChunkBytes("tRNS", {255, 0, 255})}), "bKGD", {2},
       {"I:background color index: 2"}, SevInfo},
      {"palette: bKGD 1, then tRNS: warned on reaching index 1", 3, 8, Cat({Plte(3), ChunkBytes("bKGD", {1})}), "tRNS",
       {255, 0, 255},
       {"I:number of entries: 3", kAlphaHeader, kIndex, "I:255   0 255",
        "N:Hint: The last 1 indices are fully opaque, thus redundant."},
       SevWarning},
      {"palette: bKGD 2, then tRNS with index 2 opaque", 3, 8, Cat({Plte(3), ChunkBytes("bKGD", {2})}), "tRNS",
       {255, 0, 255},
       {"I:number of entries: 3", kAlphaHeader, "I:255   0 255",
        "N:Hint: The last 1 indices are fully opaque, thus redundant."},
       SevNotice},
  };
  for (const Case& c : cases) CheckChunkCase(c);
}

// The first of the two never reports, whatever the second holds.
TEST(TrnsBkgdHist, FirstOfThePairIsSilent) {
  // The file is built here without a case table because the records of both chunks have to be
  // read. Record 1 is IHDR, which makes tRNS record 2 and bKGD record 3.
  auto out = CheckBytes(PngBuilder()
                            .Signature()
                            .Ihdr(1, 1, 8, 0)
                            .Chunk("tRNS", Be16(7))
                            .Chunk("bKGD", Be16(7))
                            .Iend()
                            .Get());
  // Read after the whole file has been checked, so a warning added to this record later, while
  // bKGD was handled, would show too.
  EXPECT_EQ(BodyTexts(out.Chunk(2)), Lines{"I:transparent grey level: 7"});
  // Proves that the two levels did match; without it the silence of the first chunk would mean
  // nothing.
  EXPECT_EQ(BodyTexts(out.Chunk(3)), (Lines{"I:background grey level: 7", "W:Background color is transparent."}));
}

}  // namespace
}  // namespace quillet::test
