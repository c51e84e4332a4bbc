// The image data read whole and decoded from memory, with the decoder made to split it
// wherever it can (threshold 0, small pieces, wrong guesses among the true block starts): the
// whole check's text and JSON output must be that of the stream decoded as it is read, on the
// corpus in both modes and on files made to end the data in every awkward place. The pieces
// are a few per stream, enough to cut it and cheap enough for the sanitizer build.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kestrane.h"
#include "engine/Format.h"
#include "report/Report.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

struct Outputs {
  std::string Json, Text;
  bool ReadWhole = false;
  bool ReadAhead = false;  // decoded where the walk read it ahead
};

void ForceSplit(CheckContext& ctx, uint64_t pieceSize) {
  ctx.ImageSplit.Threshold = 0;
  ctx.ImageSplit.Flags = INFL_SPLIT_ALWAYS | INFL_SPLIT_WRONG_GUESSES;
  ctx.ImageSplit.PieceSize = pieceSize;
}

Outputs Check(CheckContext& ctx, const Bytes& file, bool png3) {
  quillet::CheckOptions options;
  options.Png3 = png3;
  const Report report = CheckBytesToReport(ctx, "test.png", file.data(), file.size(), options);
  // Nothing read ahead outlives the check, also where the walk ended inside the image data.
  EXPECT_TRUE(ctx.State.Ahead.Parts.empty() && ctx.State.Ahead.Data == nullptr);
  return {ReportJson(report), ReportText(report, "complete"), ctx.State.ImageDataReadWhole, ctx.State.ImageDataReadAhead};
}

// Empty when the texts are the same, else the first line where they part (the outputs are long).
std::string FirstDifference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = std::max(line == std::string::npos ? 0 : line + 1, at > 200 ? at - 200 : 0);
  return "got \"" + got.substr(from, at - from + 80) + "\"\nexpected \"" + expected.substr(from, at - from + 80) + "\"";
}

// The output of the reading path, and of the split one, which must be the same.
Outputs Compare(const Bytes& file, bool png3, int64_t inflateCap = 0, const std::string& name = "") {
  CheckContext reading, split;
  ForceSplit(split, std::max<uint64_t>(4096, file.size() / 6));
  // Threads to read and decode with: long parts are read on them.
  ThreadBudget spare(3);
  split.Threads = &spare;
  if (inflateCap != 0) reading.InflateCap = split.InflateCap = inflateCap;
  const Outputs expected = Check(reading, file, png3);
  Outputs got = Check(split, file, png3);
  EXPECT_FALSE(expected.ReadWhole);
  EXPECT_EQ(FirstDifference(got.Text, expected.Text), "") << name;
  EXPECT_EQ(FirstDifference(got.Json, expected.Json), "") << name;
  return got;
}

// Rows of a photograph-like RGB image: smooth gradients with noise, every filter type, so that
// the deflate data has long and short matches and blocks of every kind.
Bytes PhotoRows(uint32_t width, uint32_t height, uint8_t illegalFilterRow = 0) {
  Bytes raw;
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(y != 0 && y == illegalFilterRow ? 7 : static_cast<uint8_t>(y % 5));
    for (uint32_t x = 0; x < width * 3; ++x) {
      noise = noise * 1103515245u + 12345u;
      raw.push_back(static_cast<uint8_t>((x / 3 + y) / 2 + ((noise >> 16) & 15)));
    }
  }
  return raw;
}

// A zlib stream of `raw` with a full flush (a fresh start at a byte boundary) at each of `cuts`;
// `starts` gets the stream offset each flushed part begins at.
Bytes Deflate(const Bytes& raw, const std::vector<std::size_t>& cuts = {}, std::vector<std::size_t>* starts = nullptr) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 6), Z_OK);
  Bytes out(compressBound(static_cast<uLong>(raw.size())) + 64 * (cuts.size() + 1));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : raw.size();
    z.next_in = const_cast<Bytef*>(raw.data() + from);
    z.avail_in = static_cast<uInt>(to - from);
    EXPECT_EQ(deflate(&z, i < cuts.size() ? Z_FULL_FLUSH : Z_FINISH), i < cuts.size() ? Z_OK : Z_STREAM_END);
    if (starts != nullptr && i < cuts.size()) starts->push_back(out.size() - z.avail_out);
    from = to;
  }
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// IDAT chunks of `stream`, their sizes taken from `sizes` in turn (0 makes an empty chunk), a new
// chunk also at each of `breaks`.
Bytes IdatChunks(const Bytes& stream, const std::vector<std::size_t>& sizes, const std::vector<std::size_t>& breaks = {}) {
  PngBuilder b;
  std::size_t pos = 0, turn = 0;
  while (pos < stream.size()) {
    std::size_t end = std::min(stream.size(), pos + sizes[turn++ % sizes.size()]);
    for (std::size_t cut : breaks)
      if (cut > pos && cut < end) end = cut;
    b.Chunk("IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(pos), stream.begin() + static_cast<std::ptrdiff_t>(end)));
    pos = end;
  }
  return b.Get();
}

constexpr uint32_t kWidth = 300, kHeight = 240;

Bytes Head() { return PngBuilder().Signature().Ihdr(kWidth, kHeight, 8, 2).Chunk("gAMA", Be32(45455)).Get(); }
Bytes Tail() { return PngBuilder().Iend().Get(); }
Bytes File(const Bytes& idats) { return Cat({Head(), idats, Tail()}); }
Bytes Cut(const Bytes& b, std::size_t drop) { return Bytes(b.begin(), b.end() - static_cast<std::ptrdiff_t>(drop)); }

const std::vector<std::size_t> kOddSizes = {1, 7, 4093, 65529, 13, 0, 30011, 2, 70001};

TEST(WholeStream, MadeFilesGiveTheOutputOfTheReadingPath) {
  const Bytes stream = Deflate(PhotoRows(kWidth, kHeight));
  ASSERT_GT(stream.size(), 2u * 65528);
  Bytes badAdler = stream;
  badAdler.back() ^= 0x40;
  // Padding that makes the data after the zlib header end exactly with a read.
  const std::size_t reads = (stream.size() - 2 + 65527) / 65528;
  const Bytes padded = Cat({stream, Bytes(reads * 65528 + 2 - stream.size(), 0xAB)});
  // Bytes after the stream that the last read takes in part, that read ending with a chunk.
  const Bytes trailing = Cat({stream, Bytes(70000, 0xCD)});
  const std::size_t lastRead = 2 + 65528 * ((stream.size() - 6 + 65527) / 65528);
  const Bytes emptyIdats = PngBuilder().Chunk("IDAT").Chunk("IDAT").Get();
  // Chunks long enough to be read ahead of the walk; one of them with a wrong CRC; a short one
  // among them, where the reading ahead stops.
  const Bytes longChunks = File(IdatChunks(stream, {20000}));
  Bytes badCrc = longChunks;
  badCrc[Head().size() + 2 * (12 + 20000) - 1] ^= 0x01;
  struct Case {
    const char* Name;
    Bytes File;
    bool ReadWhole;
    bool ReadAhead = false;
  };
  const Case cases[] = {
      {"one chunk", File(IdatChunks(stream, {stream.size()})), true, true},
      {"chunks of odd sizes", File(IdatChunks(stream, kOddSizes)), true},
      {"illegal filter byte", File(IdatChunks(Deflate(PhotoRows(kWidth, kHeight, 17)), kOddSizes)), true},
      {"stream cut short", File(IdatChunks(Bytes(stream.begin(), stream.begin() + 100000), kOddSizes)), true},
      {"bad Adler-32", File(IdatChunks(badAdler, kOddSizes)), true},
      {"ten bytes after the stream", File(IdatChunks(Cat({stream, Bytes(10, 1)}), kOddSizes)), true},
      {"last read ends with a chunk", File(IdatChunks(trailing, kOddSizes, {lastRead})), true},
      {"data ends inside the Adler-32", File(IdatChunks(Cut(stream, 2), kOddSizes)), true},
      {"data ends with the deflate data", File(IdatChunks(Cut(stream, 4), kOddSizes)), true},
      {"empty chunks after the data", File(Cat({IdatChunks(Cut(stream, 3), kOddSizes), emptyIdats})), true},
      {"reads end with the data", File(IdatChunks(padded, kOddSizes)), true},
      // Whether the last read came back empty is not known: decoded as it is read.
      {"reads end with the data, empty chunks after", File(Cat({IdatChunks(padded, kOddSizes), emptyIdats})), false},
      // The walk stops at the chunk that the file cuts short: no analysis, nothing read whole.
      {"file ends inside the image data", Cut(File(IdatChunks(stream, kOddSizes)), 150000), false},
      {"header split over two chunks", File(IdatChunks(stream, {1, 65528, 3})), true},
      {"long chunks", longChunks, true, true},
      {"long chunks, a CRC wrong", badCrc, true, true},
      {"long chunks, a short one among them", File(IdatChunks(stream, {20000, 20000, 100})), true, false},
      {"long chunks, the file ending inside the last", Cut(longChunks, 5000), false, false},
  };
  for (const Case& c : cases)
    for (bool png3 : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (png3 ? " (PNG3)" : ""));
      const Outputs got = Compare(c.File, png3);
      EXPECT_EQ(got.ReadWhole, c.ReadWhole);
      EXPECT_EQ(got.ReadAhead, c.ReadAhead);
    }
}

// iDOT: four segments of rows, each starting a new IDAT chunk with a fresh deflate start; the
// decoder is handed those places first. A table that is wrong costs time, not results.
TEST(WholeStream, IdotSegmentsRightAndWrong) {
  const Bytes raw = PhotoRows(kWidth, kHeight);
  const std::size_t rowBytes = kWidth * 3 + 1;
  std::vector<std::size_t> starts;
  const Bytes stream = Deflate(raw, {60 * rowBytes, 120 * rowBytes, 180 * rowBytes}, &starts);
  const Bytes idats = IdatChunks(stream, {20000, 333}, starts);
  // Each IDAT chunk's offset from the iDOT chunk (which comes right before them), and where its
  // data begins in the stream.
  const uint32_t idotLength = 4 + 12 * 4;
  std::vector<uint32_t> chunkOffsets;
  std::vector<std::size_t> streamOffsets;
  std::size_t at = 0;
  for (std::size_t pos = 0; pos < idats.size();) {
    const uint32_t length = BigEndian32(&idats[pos]);
    chunkOffsets.push_back(12 + idotLength + static_cast<uint32_t>(pos));
    streamOffsets.push_back(at);
    at += length;
    pos += 12 + length;
  }
  auto chunkAt = [&](std::size_t streamOffset) {
    for (std::size_t i = 0; i < streamOffsets.size(); ++i)
      if (streamOffsets[i] == streamOffset) return chunkOffsets[i];
    ADD_FAILURE() << "no chunk starts at " << streamOffset;
    return 0u;
  };
  auto fileWith = [&](const std::vector<uint32_t>& offsets) {
    Bytes idot = Be32(4);
    for (uint32_t i = 0; i < 4; ++i) idot = Cat({idot, Be32(i * 60), Be32(60), Be32(offsets[i])});
    return Cat({PngBuilder().Signature().Ihdr(kWidth, kHeight, 8, 2).Chunk("iDOT", idot).Get(), idats, Tail()});
  };
  const std::vector<uint32_t> right = {chunkAt(0), chunkAt(starts[0]), chunkAt(starts[1]), chunkAt(starts[2])};
  // Chunks that are not segment starts: their data begins inside a deflate block.
  const std::vector<uint32_t> wrong = {chunkAt(0), chunkOffsets[1], chunkOffsets[2], chunkOffsets[3]};
  const std::vector<uint32_t> nowhere = {chunkAt(0), right[1] + 1, right[2], right[3]};
  for (const auto& offsets : {right, wrong, nowhere}) EXPECT_TRUE(Compare(fileWith(offsets), true).ReadWhole);
}

// Borrowed threads, without the test flags: a big enough stream is read whole only when a
// thread is spare, and every borrowed thread is given back.
TEST(WholeStream, BorrowsSpareThreadsAndGivesThemBack) {
  const Bytes file = File(IdatChunks(Deflate(PhotoRows(1000, 500)), {1 << 20}));
  for (unsigned spare : {0u, 3u}) {
    ThreadBudget budget(spare);
    CheckContext ctx;
    ctx.Threads = &budget;
    ctx.ImageSplit.Threshold = 1;
    const Outputs got = Check(ctx, file, false);
    EXPECT_EQ(got.ReadWhole, spare != 0);
    EXPECT_EQ(budget.Spare(), spare);
    CheckContext reading;
    EXPECT_EQ(FirstDifference(got.Text, Check(reading, file, false).Text), "");
  }
}

const uint8_t kFdat[4] = {'f', 'd', 'A', 'T'};

TEST(WholeStream, CorpusGivesTheOutputOfTheReadingPath) {
  const std::filesystem::path dir = QUILLET_CORPUS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir;
  int files = 0, readWhole = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ++files;
    readWhole += Compare(file, false, 0, entry.path().string()).ReadWhole ? 1 : 0;
    Compare(file, true, 0, entry.path().string());
    // Animations also with a cap that their frames pass (such streams are read as they go).
    if (std::search(file.begin(), file.end(), kFdat, kFdat + 4) != file.end()) Compare(file, true, 200, entry.path().string());
  }
  EXPECT_GT(files, 400);
  EXPECT_GT(readWhole, files / 2);
}

}  // namespace
}  // namespace quillet::test
