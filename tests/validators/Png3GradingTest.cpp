// The PNG Third Edition mode graded by the standard's own words, through whole checks: the cases
// where the classic rules or an earlier reading gave a false error or missed one. Each row names
// the message it expects on a chunk in the mode and what the classic check says there instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/RecordView.h"
#include "tests/support/PngBuilder.h"
#include "tests/support/ZlibData.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;

Bytes Zlib(const Bytes& data) { return ZlibData(data, 6); }

bool Has(const tChunk& chunk, const std::string& text) {
  const Lines all = Texts(chunk);
  return std::find(all.begin(), all.end(), text) != all.end();
}

Bytes Fctl(uint32_t seq, uint32_t w, uint32_t h) {
  return Cat({Be32(seq), Be32(w), Be32(h), Be32(0), Be32(0), Be16(1), Be16(10), Bytes{0, 0}});
}

// 4 x 2 palette image at 8 bits with a palette of `entries`; `rows` are the filtered rows.
Bytes PaletteImage(int entries, const Bytes& rows, uint8_t interlace = 0, uint32_t width = 4, uint32_t height = 2) {
  return PngBuilder()
      .Signature()
      .Ihdr(width, height, 8, 3, interlace)
      .Chunk("PLTE", Bytes(static_cast<std::size_t>(entries) * 3, 0x40))
      .Chunk("IDAT", Zlib(rows))
      .Iend()
      .Get();
}

struct Row {
  const char* Shows;
  Bytes File;
  int Chunk;
  std::string Png3;     // expected in the mode ("" for none)
  std::string Absent;   // must not be there in the mode
  std::string Classic;  // what the classic check has on that chunk ("" when not asked)
};

TEST(Png3Grading, TheStandardsWordsGiveTheVerdict) {
  const Bytes grey = Zlib(Bytes{0, 0});
  const std::string stray = "E:fcTL chunk without an acTL chunk before the image data (the file is not animated).";
  // zTXt whose stream is followed by three spare bytes after its Adler-32.
  const Bytes text = Str("Hello");
  const Bytes trailing = Cat({Str("Comment"), {0, 0}, ZlibData(text, 9), {1, 2, 3}});
  const Bytes negativeChrm = Cat({Be32(31270), Be32(32900), Be32(73470), Be32(26530), Be32(0), Be32(70000),
                                  Be32(10), Be32(static_cast<uint32_t>(-7700))});
  const Row rows[] = {
      {"fcTL for frame 0 before acTL, both before IDAT",
       PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("fcTL", Fctl(0, 1, 1)).Chunk("acTL", Cat({Be32(1), Be32(0)}))
           .Chunk("IDAT", grey).Iend().Get(),
       2, "", stray, ""},
      {"fcTL before IDAT and no acTL at all",
       PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("fcTL", Fctl(0, 1, 1)).Chunk("IDAT", grey).Iend().Get(), 2,
       stray, "", ""},
      {"fcTL before IDAT, acTL only after it",
       PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("fcTL", Fctl(0, 1, 1)).Chunk("IDAT", grey)
           .Chunk("acTL", Cat({Be32(1), Be32(0)})).Iend().Get(),
       2, stray, "", ""},
      {"a 2147483647 x 1 image at 1 bit: sizes in 64 bits",
       PngBuilder().Signature().Ihdr(0x7FFFFFFF, 1, 1, 0).Chunk("IDAT", grey).Iend().Get(), 1,
       "I:The complete uncompressed image requires 268435457 bytes.", "E:Number of bytes per row causes 31 bit overflow.",
       "E:Number of bytes per row causes 31 bit overflow."},
      {"... and its image data judged against that size",
       PngBuilder().Signature().Ihdr(0x7FFFFFFF, 1, 1, 0).Chunk("IDAT", grey).Iend().Get(), 2,
       "E:Too few bytes (image requires 268435457 bytes).", "", "E:Too many bytes (image requires -268435454 bytes)."},
      {"no IHDR chunk", PngBuilder().Signature().Chunk("IDAT", grey).Iend().Get(), 1,
       "E:Missing IHDR chunk; the image cannot be judged without its header.",
       "E:Too many bytes (image requires 0 bytes).", "E:Too many bytes (image requires 0 bytes)."},
      {"no IHDR and no image data", PngBuilder().Signature().Iend().Get(), 1,
       "E:Missing IHDR chunk; the image cannot be judged without its header.", "", ""},
      {"palette index beyond the palette, rows filtered with Sub and Up",
       // Row 0: Sub of 1 1 0 0 gives 1 2 2 2; row 1: Up of 0 0 1 0 gives 1 2 3 2: index 3, column 2.
       PaletteImage(3, Bytes{1, 1, 1, 0, 0, 2, 0, 0, 1, 0}), 3,
       "E:Palette index 3 at row 1, column 2 is beyond the palette (3 entries); 1 pixel has such an index.", "", ""},
      {"every index inside the palette", PaletteImage(4, Bytes{1, 1, 1, 0, 0, 2, 0, 0, 1, 0}), 3, "",
       "E:Palette index 3 at row 1, column 2 is beyond the palette (3 entries); 1 pixel has such an index.", ""},
      {"palette index beyond the palette in an interlaced image",
       // 2 x 2 Adam7: pass 1 holds (0,0), pass 6 (0,1), pass 7 row 0 holds (1,0) and (1,1).
       PaletteImage(2, Bytes{0, 0, 0, 1, 0, 0, 5}, 1, 2, 2), 3,
       "E:Palette index 5 at row 1, column 1 is beyond the palette (2 entries); 1 pixel has such an index.", "", ""},
      {"bytes after a zTXt stream: a warning, and its Adler-32 read where it ends",
       PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("zTXt", trailing).Chunk("IDAT", grey).Iend().Get(), 2,
       "W:3 bytes after the end of the compressed data.", "E:Inflate: invalid data (3 bytes left).",
       "E:Inflate: invalid data (3 bytes left)."},
      {"... no false Adler-32 mismatch",
       PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("zTXt", trailing).Chunk("IDAT", grey).Iend().Get(), 2,
       "I:Adler32 check ok (058C01F5).", "", "E:Adler32 check fails (computed: 058C01F5, stored: F5010203)."},
      {"negative cHRM values: only the draft allows them",
       PngBuilder().Signature().Ihdr(1, 1, 8, 2).Chunk("cHRM", negativeChrm).Chunk("IDAT", Zlib(Bytes(4, 0))).Iend().Get(),
       2, "N:Negative value: only the draft of the next PNG edition allows it.",
       "E:Value must be in the range 0.0 to 0.8.", "E:Value must be in the range 0.0 to 0.8."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Shows);
    const CheckOutcome png3 = CheckBytes(r.File, {true, '.', true});
    ASSERT_TRUE(png3.Result.Completed) << png3.Result.FatalText;
    const tChunk& chunk = png3.Chunk(r.Chunk);
    if (!r.Png3.empty()) {
      EXPECT_TRUE(Has(chunk, r.Png3)) << ::testing::PrintToString(Texts(chunk));
    }
    if (!r.Absent.empty()) {
      EXPECT_FALSE(Has(chunk, r.Absent)) << ::testing::PrintToString(Texts(chunk));
    }
    if (!r.Classic.empty()) {
      const CheckOutcome classic = CheckBytes(r.File);
      EXPECT_TRUE(Has(classic.Chunk(r.Chunk), r.Classic)) << ::testing::PrintToString(Texts(classic.Chunk(r.Chunk)));
    }
  }
}

// A cross-chunk finding goes on the chunk its rule is about even when the rows are written out as
// they become final: that row waits for the rule's verdict at the first IDAT chunk.
TEST(Png3Grading, CrossChunkFindingsReachRowsThatAreWrittenOut) {
  const Bytes file = PngBuilder()
                         .Signature()
                         .Ihdr(1, 1, 8, 2)
                         .Chunk("mDCV", Bytes(24, 1))
                         .Chunk("iCCP", Cat({Str("name"), {0, 0}, Zlib(Bytes(200, 0))}))
                         .Chunk("tEXt", Str(std::string("K") + '\0' + "between"))
                         .Chunk("sRGB", {0})
                         .Chunk("IDAT", Zlib(Bytes(4, 0)))
                         .Iend()
                         .Get();
  std::vector<std::pair<int, Lines>> written;
  RecordView view([&written](int row, const tChunk& record, std::string_view) { written.emplace_back(row, Texts(record)); },
                  CheckSink::Streaming::WhenFinal);
  CheckContext ctx;
  ctx.Png3 = true;
  GridReset(ctx, view);
  ctx.CheckedFile.OpenMemory(file.data(), file.size());
  ASSERT_TRUE(CheckOpenFile(ctx, view, "cross.png").Completed);
  auto rowTexts = [&written](int row) {
    for (const auto& [n, texts] : written)
      if (n == row) return texts;
    return Lines{};
  };
  auto has = [](const Lines& texts, const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has(rowTexts(2), "E:mDCV chunk without a cICP chunk; mastering display data needs cICP."));
  EXPECT_TRUE(has(rowTexts(5), "W:Both iCCP and sRGB chunks are present; sRGB should not appear with iCCP."));
  for (const std::string& t : rowTexts(6)) EXPECT_EQ(t.rfind("E:", 0), std::string::npos) << t;
  // Rows in order all the same.
  std::vector<int> order;
  for (const auto& entry : written) order.push_back(entry.first);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

}  // namespace
}  // namespace quillet::test
