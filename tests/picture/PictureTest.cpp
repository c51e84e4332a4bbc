// The picture decoder on made-up files: damaged rows, headers it cannot show, the memory cap,
// cancelling, Adam7 placement and the file's own sample values.
#include <gtest/gtest.h>

#include <cstring>

#include "picture/Picture.h"
#include "tests/support/PngBuilder.h"
#include "tests/support/ZlibData.h"

using namespace quillet::picture;
using quillet::test::Be16;
using quillet::test::Be32;
using quillet::test::Bytes;
using quillet::test::Cat;
using quillet::test::PngBuilder;
using quillet::test::ZlibData;

namespace {

// The returned reader holds a reference to `bytes`, so the buffer must outlive it. A position
// outside the data gives 0 bytes, and a read across the end is cut short: 10 bytes asked at
// position 5 of 8 give 3.
ReadAtFn Source(const Bytes& bytes) {
  return [&bytes](int64_t pos, uint8_t* out, std::size_t count) -> std::size_t {
    if (pos < 0 || static_cast<uint64_t>(pos) >= bytes.size()) return 0;
    const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(pos));
    std::memcpy(out, bytes.data() + pos, n);
    return n;
  };
}

// Finds the chunk spans, then decodes from them through the same reader; `file` stays alive
// through both calls, as the reader's reference needs.
Picture Decode(const Bytes& file, const DecodeLimits& limits = {}, const ProgressFn& progress = {}) {
  const ReadAtFn read = Source(file);
  return DecodePicture(WalkChunkSpans(read, static_cast<int64_t>(file.size())), read, limits, progress);
}

// zlib data; level 0 makes stored blocks, whose bytes are the rows themselves.
Bytes Deflate(const Bytes& raw, int level = 9) { return ZlibData(raw, level); }

// An empty `plte` leaves the PLTE chunk out, which also gives the palette image without a palette.
Bytes Png(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, const Bytes& idat, uint8_t interlace = 0, const Bytes& plte = {}) {
  PngBuilder b;
  b.Signature().Ihdr(w, h, depth, type, interlace);
  if (!plte.empty()) b.Chunk("PLTE", plte);
  return b.Chunk("IDAT", idat).Iend().Get();
}

// Rows of a 3 x 4 greyscale image, filter type 0, value 10 * row + column.
Bytes GreyRows(int rows = 4, uint8_t filterOfRow1 = 0) {
  Bytes raw;
  for (int y = 0; y < rows; ++y) {
    // Only row 1 can get another filter type, so the rows around it stay decodable.
    raw.push_back(y == 1 ? filterOfRow1 : 0);
    for (int x = 0; x < 3; ++x) raw.push_back(static_cast<uint8_t>(10 * y + x));
  }
  return raw;
}

}  // namespace

TEST(Picture, DamagedRowsAreMarkedWhereTheDataFails) {
  struct Case {
    const char* What;
    Bytes Idat;
    Damage First;
    int64_t FirstRow;
    int64_t DamagedRows;
    const char* TextPart;
  };
  const Bytes stored = Deflate(GreyRows(), 0);
  // 2 bytes of zlib header, 5 of block header, 16 of rows and 4 of Adler-32 make 27. Dropping 10
  // leaves 10 row bytes: two rows of 4, then the filter byte and first pixel of row 2.
  Bytes cut(stored.begin(), stored.end() - 4 - 4 - 2);  // rows 0 and 1 whole, row 2 half, no Adler-32
  Bytes broken = Deflate(GreyRows(), 0);
  broken[3] ^= 0xFF;  // the stored block's length no longer matches its complement
  // The illegal filter costs one row, since the rows after it have filter type 0 and need nothing
  // from the row above. Each other fault loses its first row and those below, so DamagedRows is 4
  // - FirstRow. The header 78 00 fails because 0x7800 leaves 30 when divided by 31.
  const Case cases[] = {
      {"illegal filter byte", Deflate(GreyRows(4, 7)), Damage::IllegalFilter, 1, 1, "illegal filter type 7"},
      {"data ends inside row 2", cut, Damage::DataMissing, 2, 2, "row 2 (pass 1): the image data ends"},
      {"stream ends after two rows", Deflate(GreyRows(2)), Damage::StreamEnded, 2, 2, "compressed stream ends"},
      {"invalid stored block", broken, Damage::InvalidStream, 0, 4, "inflate error 1"},
      {"no zlib header", Bytes{0x78, 0x00, 1, 2, 3}, Damage::InvalidStream, 0, 4, "zlib header"},
      {"one byte of data", Bytes{0x78}, Damage::DataMissing, 0, 4, "image data ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Picture pic = Decode(Png(3, 4, 8, 0, c.Idat));
    ASSERT_TRUE(pic.HasPixels()) << pic.Problem;
    EXPECT_EQ(pic.FirstDamage, c.First);
    EXPECT_EQ(pic.FirstDamagedPass, 1);
    EXPECT_EQ(pic.FirstDamagedPassRow, c.FirstRow);
    // Without interlacing there is one pass, so its rows are the image's rows.
    EXPECT_EQ(pic.FirstDamagedImageRow, c.FirstRow);
    EXPECT_EQ(pic.DamagedRows, c.DamagedRows);
    EXPECT_NE(pic.DamageText().find(c.TextPart), std::string::npos) << pic.DamageText();
    for (uint32_t y = 0; y < 4; ++y) {
      const bool damaged = c.First == Damage::IllegalFilter ? y == 1 : y >= c.FirstRow;
      for (uint32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(pic.Damaged(x, y), damaged) << x << "," << y;
        if (!damaged) {
          EXPECT_EQ(pic.Rgba[(y * 3 + x) * 4], 10 * y + x);
        }
      }
    }
  }
  // All rows present: nothing marked.
  const Picture whole = Decode(Png(3, 4, 8, 0, Deflate(GreyRows())));
  EXPECT_FALSE(whole.IsDamaged());
  EXPECT_TRUE(whole.DamageMask.empty());
  EXPECT_EQ(whole.DamageText(), "All 4 rows decoded.");
}

TEST(Picture, FilesWithoutAShowableImageSayWhy) {
  // The same 3 x 4 rows go into each file; the header faults must be reported whatever the data
  // holds.
  const Bytes data = Deflate(GreyRows());
  struct Case {
    const char* What;
    Bytes File;
    const char* TextPart;
  };
  const Case cases[] = {
      {"no IHDR", PngBuilder().Signature().Chunk("IDAT", data).Iend().Get(), "no IHDR"},
      {"short IHDR", PngBuilder().Signature().Chunk("IHDR", {0, 0, 0, 3}).Chunk("IDAT", data).Get(), "too short"},
      {"width 0", Png(0, 4, 8, 0, data), "size 0 x 4 is illegal"},
      {"RGB at 4 bits", Png(3, 4, 4, 2, data), "not a legal combination"},
      {"palette missing", Png(3, 4, 8, 3, data), "no usable PLTE"},
      {"interlace 2", Png(3, 4, 8, 0, data, 2), "Unknown interlace method 2"},
      {"huge", Png(100000, 100000, 16, 6, data), "too large to show: 100000 x 100000 pixels need"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Picture pic = Decode(c.File);
    EXPECT_FALSE(pic.HasPixels());
    EXPECT_NE(pic.Problem.find(c.TextPart), std::string::npos) << pic.Problem;
    EXPECT_TRUE(pic.Rgba.empty());
  }
  DecodeLimits small;
  small.MaxBytes = 3 * 4 * 6 - 1;  // pixels, rows and marks of the 3 x 4 image need 72 bytes
  EXPECT_NE(Decode(Png(3, 4, 8, 0, data), small).Problem.find("more than the 0 MB allowed"), std::string::npos);
  // The cap is inclusive: 72 bytes pass where 71 failed.
  small.MaxBytes = 3 * 4 * 6;
  EXPECT_TRUE(Decode(Png(3, 4, 8, 0, data), small).HasPixels());
}

TEST(Picture, ProgressIsReportedAndCanCancel) {
  Bytes raw;
  for (int y = 0; y < 1000; ++y) raw.insert(raw.end(), {0, static_cast<uint8_t>(y)});
  const Bytes file = Png(1, 1000, 8, 0, Deflate(raw));
  std::vector<double> seen;
  const Picture done = Decode(file, {}, [&seen](double share) {
    seen.push_back(share);
    return true;
  });
  EXPECT_TRUE(done.HasPixels());
  ASSERT_FALSE(seen.empty());
  // Equal neighbours pass, so a share may be reported twice but must not go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(seen.back(), 1.0);
  // Refusing the first report must leave no pixels, although the data is whole.
  const Picture cancelled = Decode(file, {}, [](double) { return false; });
  EXPECT_FALSE(cancelled.HasPixels());
  EXPECT_NE(cancelled.Problem.find("cancelled"), std::string::npos);
}

TEST(Picture, Adam7PlacesEveryPassAndKeepsTheFilesSamples) {
  // A 16-bit grey+alpha image of 5 x 6 pixels, interlaced: value 1000 x + 7 y + 1 (alpha its
  // complement), each pass filtered with Sub so that the filter unit of 4 bytes matters.
  constexpr uint32_t W = 5, H = 6;
  // 7 y is at most 35 and a column adds 1000, so no two pixels share a value and a misplaced one
  // shows. The largest, 4036, fits 16 bits.
  auto value = [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(1000 * x + 7 * y + 1); };
  // Pass p starts at column X0[p], row Y0[p] and steps by DX[p], DY[p]: index 1 gives only column
  // 4 of row 0, index 6 gives rows 1, 3 and 5.
  static constexpr uint32_t X0[7] = {0, 4, 0, 2, 0, 1, 0}, Y0[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr uint32_t DX[7] = {8, 8, 4, 4, 2, 2, 1}, DY[7] = {8, 8, 8, 4, 4, 2, 2};
  Bytes raw;
  for (int p = 0; p < 7; ++p) {
    // Without this, a pass with no columns would still write a filter byte for each of its rows.
    if (X0[p] >= W) continue;  // an empty pass has no rows
    for (uint32_t y = Y0[p]; y < H; y += DY[p]) {
      raw.push_back(1);
      Bytes pixels;
      for (uint32_t x = X0[p]; x < W; x += DX[p]) pixels = Cat({pixels, Be16(value(x, y)), Be16(static_cast<uint16_t>(~value(x, y)))});
      // Goes from the end so that pixels[i - 4] is still unfiltered when subtracted; the first 4
      // bytes stay as they are. In row 2, column 2 is 07 DF and column 0 is 00 0F, so 07 D0 is
      // stored.
      for (std::size_t i = pixels.size(); i-- > 4;) pixels[i] = static_cast<uint8_t>(pixels[i] - pixels[i - 4]);
      raw.insert(raw.end(), pixels.begin(), pixels.end());
    }
  }
  const Picture pic = Decode(Png(W, H, 16, 4, Deflate(raw), 1));
  ASSERT_TRUE(pic.HasPixels()) << pic.Problem;
  EXPECT_FALSE(pic.IsDamaged()) << pic.DamageText();
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      const uint16_t v = value(x, y);
      EXPECT_EQ(pic.Samples(x, y), (std::vector<uint16_t>{v, static_cast<uint16_t>(~v)})) << x << "," << y;
      const uint8_t* px = &pic.Rgba[(y * W + x) * 4];
      // Rgba keeps the high byte of a 16-bit sample: at (4, 5) the grey 0x0FC4 gives 15 and the
      // alpha 0xF03B gives 240.
      EXPECT_EQ(px[0], v >> 8) << x << "," << y;
      EXPECT_EQ(px[2], v >> 8);
      EXPECT_EQ(px[3], static_cast<uint16_t>(~v) >> 8);
    }
  EXPECT_TRUE(pic.Samples(W, 0).empty());
}

TEST(Picture, PaletteAndTransparencyAtLowBitDepths) {
  // Two-bit palette indices 0..3 over a three-entry palette with two alpha values; index 3 has
  // no entry. Greyscale at 4 bits with a tRNS key.
  const Bytes plte{255, 0, 0, 0, 255, 0, 0, 0, 255};
  PngBuilder b;
  b.Signature().Ihdr(4, 1, 2, 3).Chunk("PLTE", plte).Chunk("tRNS", {0, 128});
  const Bytes file = b.Chunk("IDAT", Deflate({0, 0x1B})).Iend().Get();  // 00 01 10 11
  const Picture pic = Decode(file);
  ASSERT_TRUE(pic.HasPixels()) << pic.Problem;
  // Indices 0 and 1 take alpha 0 and 128 from tRNS, index 2 lies beyond it and is opaque, and
  // index 3, without a palette entry, is expected as opaque black.
  const std::vector<uint8_t> want{255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 0, 0, 0, 255};
  EXPECT_EQ(pic.Rgba, want);
  EXPECT_EQ(pic.Samples(2, 0), std::vector<uint16_t>{2});

  PngBuilder g;
  g.Signature().Ihdr(2, 1, 4, 0).Chunk("tRNS", Be16(5));
  const Picture grey = Decode(g.Chunk("IDAT", Deflate({0, 0x5F})).Iend().Get());
  ASSERT_TRUE(grey.HasPixels());
  // 0x5F holds the samples 5 and 15, which times 17 give 85 and 255. Only 5 equals the tRNS key,
  // so only the first pixel gets alpha 0.
  EXPECT_EQ(grey.Rgba, (std::vector<uint8_t>{85, 85, 85, 0, 255, 255, 255, 255}));
}
