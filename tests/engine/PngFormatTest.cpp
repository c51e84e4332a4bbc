// The format facts that the check, the zlib analysis and the picture decoder share.
#include "engine/PngFormat.h"

#include <gtest/gtest.h>

#include <array>

namespace quillet::png {
namespace {

// Adam7PassOf counts passes from 0, so its result indexes Adam7 and the pixel tally directly.
TEST(PngFormat, EveryPixelOfAnAdam7TileBelongsToTheOnePassThatCoversIt) {
  std::array<int, 7> pixels{};
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const int pass = Adam7PassOf(x, y);
      // Fatal assertions, because pass is used as an array index below.
      ASSERT_GE(pass, 0);
      ASSERT_LT(pass, 7);
      int covering = 0;
      // Adds 1 for each pass whose grid holds the pixel: x and y must both match its origin modulo
      // its step.
      for (const Adam7Pass& a : Adam7) covering += x % a.XStep == a.XOrigin && y % a.YStep == a.YOrigin;
      EXPECT_EQ(covering, 1) << x << "," << y;
      const Adam7Pass& a = Adam7[static_cast<std::size_t>(pass)];
      // A count of 1 doesn't say which pass covers the pixel; this ties it to the one returned.
      EXPECT_TRUE(x % a.XStep == a.XOrigin && y % a.YStep == a.YOrigin) << x << "," << y;
      ++pixels[static_cast<std::size_t>(pass)];
    }
  }
  // An 8 x 8 tile has 1, 1, 2, 4, 8, 16 and 32 pixels of passes 1 to 7; four tiles here.
  EXPECT_EQ(pixels, (std::array<int, 7>{4, 4, 8, 16, 32, 64, 128}));
  // A 5 x 3 image: pass 2 starts at column 4, pass 3 at row 4 (none).
  EXPECT_EQ(Adam7Extent(5, Adam7[1].XOrigin, Adam7[1].XStep), 1u);
  EXPECT_EQ(Adam7Extent(3, Adam7[2].YOrigin, Adam7[2].YStep), 0u);
  // The odd rows of 0x7FFFFFFF rows, 1 to 0x7FFFFFFD: the largest PNG dimension must not overflow.
  EXPECT_EQ(Adam7Extent(0x7FFFFFFF, Adam7[6].YOrigin, Adam7[6].YStep), 0x3FFFFFFFu);
}

TEST(PngFormat, ColorTypesAndTheirDepths) {
  struct Row {
    uint8_t Type, Depth;
    bool Legal;
    // Depends on the type alone: an illegal depth keeps its type's count, and an undefined type
    // gives 0.
    int Channels;
  };
  const Row rows[] = {{0, 1, true, 1},  {0, 16, true, 1}, {0, 3, false, 1}, {2, 8, true, 3},  {2, 4, false, 3},
                      {3, 8, true, 1},  {3, 16, false, 1}, {4, 16, true, 2}, {6, 8, true, 4},  {6, 2, false, 4},
                      {1, 8, false, 0}, {7, 8, false, 0},  {0, 0, false, 1}, {0, 255, false, 1}};
  for (const Row& r : rows) {
    EXPECT_EQ(LegalColorTypeAndDepth(r.Type, r.Depth), r.Legal) << int{r.Type} << "/" << int{r.Depth};
    EXPECT_EQ(Channels(r.Type), r.Channels) << int{r.Type};
  }
  EXPECT_EQ(FindColorType(3)->Name, "color mapped");
  EXPECT_EQ(FindColorType(5), nullptr);
}

TEST(PngFormat, PaethTakesTheNearestWithTiesInOrder) {
  EXPECT_EQ(Paeth(10, 20, 10), 20);   // p = 20: above exactly
  EXPECT_EQ(Paeth(20, 10, 10), 20);   // p = 20: left exactly
  EXPECT_EQ(Paeth(10, 10, 10), 10);   // all tie: left
  EXPECT_EQ(Paeth(0, 255, 255), 0);   // p = 0
  // The distances from p are 150, 100 and 250; p goes below zero, so it needs signed arithmetic.
  EXPECT_EQ(Paeth(100, 50, 200), 50); // p = -50: above is nearest
  EXPECT_EQ(Paeth(50, 100, 75), 75);  // p = 75: upper left exactly
}

TEST(PngFormat, ZlibHeaders) {
  struct Row {
    uint16_t Header;
    bool Usable;
    const char* Shows;
  };
  // A header is usable only if it is a multiple of 31. 0x881C, 0x7918 and 0x78BB are multiples, so
  // each is refused for the reason it shows; 0x789D leaves 1.
  const Row rows[] = {
      {0x789C, true, "default compression, 32 KiB window"},
      {0x78DA, true, "maximum compression"},
      {0x081D, true, "256-byte window"},
      {0x7801, true, "fastest compression"},
      {0x789D, false, "check bits wrong"},
      {0x881C, false, "window of 64 KiB"},
      {0x7918, false, "method 9"},
      {0x78BB, false, "preset dictionary (FDICT), check bits right"},
  };
  for (const Row& r : rows) EXPECT_EQ(ZlibHeaderUsable(r.Header), r.Usable) << r.Shows;
  const ZlibHeader h = ReadZlibHeader(0x78DA);
  // The raw field, not the exponent: 7 means 2^(7+8) bytes, 32 KiB.
  EXPECT_EQ(h.WindowBits, 7u);
  EXPECT_EQ(h.Method, 8u);
  EXPECT_EQ(h.Level, 3u);
  EXPECT_FALSE(h.PresetDictionary);
  EXPECT_TRUE(h.CheckOk);
  // Reading a header reports the dictionary flag (0x20 in the low byte) separately from the check
  // bits; ZlibHeaderUsable is what refuses it.
  EXPECT_TRUE(ReadZlibHeader(0x78BB).PresetDictionary);
  EXPECT_TRUE(ReadZlibHeader(0x78BB).CheckOk);
}

}  // namespace
}  // namespace quillet::png
