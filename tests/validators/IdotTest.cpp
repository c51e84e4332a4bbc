// iDOT in the PNG Third Edition mode, through whole checks of files made here: the image data of
// an 8 x 4 grey image in two segments of two rows each, the second starting a new IDAT chunk where
// the deflate data starts afresh (zlib's full flush), as Apple's encoders write it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/RecordView.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;

bool Has(const Lines& all, const std::string& text) { return std::find(all.begin(), all.end(), text) != all.end(); }

// Two rows of the image, filtered (type 0), the same in every segment so that a segment that may
// refer back does.
Bytes TwoRows() {
  Bytes rows;
  for (int r = 0; r < 2; ++r) {
    rows.push_back(0);
    for (int x = 0; x < 8; ++x) rows.push_back(static_cast<uint8_t>(x * 30));
  }
  return rows;
}

// One zlib stream in two parts: the first ends with `flush`, the second ends the stream.
std::pair<Bytes, Bytes> TwoParts(int flush) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  Bytes in = TwoRows();
  auto run = [&z](Bytes& input, int mode) {
    Bytes out(1024);
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_NE(deflate(&z, mode), Z_STREAM_ERROR);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  Bytes first = run(in, flush);
  Bytes again = TwoRows();
  Bytes second = run(again, Z_FINISH);
  deflateEnd(&z);
  return {first, second};
}

struct Segment {
  uint32_t FirstRow, Rows;
};

// The file: IHDR, iDOT, `between` (chunks inserted after encoding), the two IDAT chunks, IEND.
// The offsets are those an encoder computes without the inserted chunks.
Bytes IdotFile(const std::vector<Segment>& segments, int flush, const Bytes& between = {}, uint32_t height = 4) {
  const auto [first, second] = TwoParts(flush);
  const uint32_t idotLength = 4 + 12 * static_cast<uint32_t>(segments.size());
  const uint32_t toFirst = 12 + idotLength;
  const uint32_t offsets[2] = {toFirst, toFirst + 12 + static_cast<uint32_t>(first.size())};
  Bytes idot = Be32(static_cast<uint32_t>(segments.size()));
  for (std::size_t i = 0; i < segments.size(); ++i)
    idot = Cat({idot, Be32(segments[i].FirstRow), Be32(segments[i].Rows), Be32(offsets[std::min<std::size_t>(i, 1)])});
  return PngBuilder()
      .Signature()
      .Ihdr(8, height, 8, 0)
      .Chunk("iDOT", idot)
      .Raw(between)
      .Chunk("IDAT", first)
      .Chunk("IDAT", second)
      .Iend()
      .Get();
}

Bytes TextChunk() { return PngBuilder().Chunk("tEXt", Str(std::string("Comment") + '\0' + "added later")).Get(); }

TEST(Idot, SegmentsOffsetsAndDecodingOnTheirOwn) {
  const std::string lands = "I:The iDOT offsets land on IDAT chunks #3, #4.";
  const std::string decodes = "I:Each of the 2 segments decodes on its own.";
  struct Case {
    const char* Shows;
    Bytes File;
    Lines Expected;  // on the iDOT record
    bool Usable;     // the segments may be decoded in parallel
  };
  const std::vector<Segment> halves = {{0, 2}, {2, 2}};
  const Case cases[] = {
      {"correct", IdotFile(halves, Z_FULL_FLUSH),
       {"I:segments: 2", "I:segment 1: rows 0 to 1 (2 rows), first IDAT chunk at offset 40 from here",
        "I:segment 2: rows 2 to 3 (2 rows), first IDAT chunk at offset " + std::to_string(52 + TwoParts(Z_FULL_FLUSH).first.size()) + " from here",
        lands, decodes},
       true},
      {"a text chunk inserted after encoding", IdotFile(halves, Z_FULL_FLUSH, TextChunk()),
       {"E:The iDOT offsets no longer match the file: every IDAT chunk lies " + std::to_string(TextChunk().size()) +
        " bytes later than they say, as when a chunk is inserted after encoding."},
       false},
      {"rows not adding up to the height", IdotFile({{0, 2}, {2, 1}}, Z_FULL_FLUSH),
       {"E:The iDOT segments end at row 3; the image has 4 rows.", lands},
       false},
      {"a gap between the segments", IdotFile({{0, 2}, {3, 1}}, Z_FULL_FLUSH, {}, 4),
       {"E:iDOT segment 2 starts at row 3, not at row 2 where the segment before it ends."},
       false},
      {"a segment that refers back", IdotFile(halves, Z_SYNC_FLUSH),
       {lands, "E:iDOT segment 2 (rows 2 to 3) does not decode on its own (Inflate: errorcode 1): its data refers back to "
               "the segment before it, or does not start a new block."},
       false},
      {"an interlaced image: a notice, the segments are not decoded",
       PngBuilder().Signature().Ihdr(8, 4, 8, 0, 1)
           .Chunk("iDOT", Cat({Be32(2), Be32(0), Be32(2), Be32(40), Be32(2), Be32(2), Be32(60)}))
           .Iend().Get(),
       {"N:iDOT chunk in an interlaced image: its segments of rows cannot be decoded apart."},
       false},
      {"a length that fits no segment", PngBuilder().Signature().Ihdr(8, 4, 8, 0).Chunk("iDOT", Be32(1)).Iend().Get(),
       {"E:Illegal chunk length (should be 4 bytes and 12 for each segment).",
        "E:The segment count does not match the chunk length (room for 0)."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shows);
    const CheckOutcome out = CheckBytes(c.File, {true, '.', true});
    ASSERT_TRUE(out.Result.Completed) << out.Result.FatalText;
    const Lines texts = Texts(out.Chunk(2));
    for (const std::string& line : c.Expected) EXPECT_TRUE(Has(texts, line)) << line << "\n" << ::testing::PrintToString(texts);
    EXPECT_EQ(Has(texts, decodes), c.Usable);
    EXPECT_EQ(out.Ctx->State.Idot.SegmentsUsable, c.Usable);
    // The image data itself is the same stream whichever way it was split.
    if (c.File.size() > 100) {
      EXPECT_TRUE(Has(Texts(out.Chunk(out.ChunkRows() - 1)), "I:inflate successful"));
    }
  }
  // With the mode off the chunk stays unknown.
  const CheckOutcome classic = CheckBytes(IdotFile(halves, Z_FULL_FLUSH));
  EXPECT_TRUE(Has(Texts(classic.Chunk(2)), "N:Unknown ancillary chunk."));
}

// The iDOT record gets its verdict at the end even when rows are written out as they become final.
TEST(Idot, TheVerdictReachesARowThatIsWrittenOut) {
  const Bytes file = IdotFile({{0, 2}, {2, 2}}, Z_FULL_FLUSH, TextChunk());
  Lines idot;
  RecordView view([&idot](int row, const tChunk& record, std::string_view) {
    if (row == 2) idot = Texts(record);
  }, CheckSink::Streaming::WhenFinal);
  CheckContext ctx;
  ctx.Png3 = true;
  GridReset(ctx, view);
  ctx.CheckedFile.OpenMemory(file.data(), file.size());
  ASSERT_TRUE(CheckOpenFile(ctx, view, "idot.png").Completed);
  EXPECT_TRUE(std::any_of(idot.begin(), idot.end(), [](const std::string& t) { return t.rfind("E:The iDOT offsets", 0) == 0; }))
      << ::testing::PrintToString(idot);
}

}  // namespace
}  // namespace quillet::test
