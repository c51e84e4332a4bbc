// Sizes meant to break a checker: chunk lengths at the 32-bit limits, a file of more than 4 GiB,
// and text chunks that expand a thousandfold to a gibibyte. Each gets its error, memory stays
// bounded, and the check goes on where it can.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/inflate/DynamicHeader.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const std::string kExceeds = "E:Chunk length exceeds file size.";
const std::string kBit31 = "E:Illegal chunk length (bit 31 is 1).";

struct LengthRow {
  const char* Shows;
  uint32_t Length;
  std::string Type;
  int64_t FileSize;  // the file is padded with a hole to this size; 0: no padding
  std::vector<std::string> Present, Absent;  // messages of the chunk with that length
};

// Signature, IHDR, then the header of a chunk of the row's length and type; every prompt is
// answered no, so the check ends at the first one. The file position and the bytes left are
// 64-bit: a length that fits into more than 4 GiB is accepted, one with bit 31 set is not read as
// negative bytes left.
TEST(HostileSizes, ChunkLengthsAtTheLimitsOfThirtyTwoBits) {
  const int64_t kBeyond4G = (int64_t{1} << 32) + 100;
  const LengthRow rows[] = {
      {"2^31-1 in a small file", 0x7FFFFFFF, "IDAT", 0, {kExceeds}, {kBit31}},
      {"0xFFFFFFFF in a small file: bit 31", 0xFFFFFFFF, "IDAT", 0, {kBit31}, {kExceeds}},
      {"2^31-1 with 4 GiB left fits", 0x7FFFFFFF, "ab1d", kBeyond4G, {"E:Chunk name contains illegal characters."},
       {kExceeds, kBit31}},
      {"0xFFFFFFFF with 4 GiB left: bit 31", 0xFFFFFFFF, "IDAT", kBeyond4G, {kBit31}, {kExceeds}},
      {"0x80000000 with 4 GiB left: bit 31", 0x80000000, "IDAT", kBeyond4G, {kBit31}, {kExceeds}},
  };
  for (const LengthRow& row : rows) {
    SCOPED_TRACE(row.Shows);
    const Bytes head = PngBuilder()
                           .Signature()
                           .Ihdr(1, 1, 8, 0)
                           .Raw(Cat({Be32(row.Length), Str(row.Type), Bytes(16, 0)}))
                           .Get();
    TempFile file(head);
    if (row.FileSize > 0) {
      ASSERT_EQ(truncate(file.Path().c_str(), static_cast<off_t>(row.FileSize)), 0);
      struct stat st {};
      ASSERT_EQ(stat(file.Path().c_str(), &st), 0);
      if (st.st_blocks * 512 > (int64_t{1} << 20))
        GTEST_SKIP() << "the file system of " << file.Path() << " does not keep sparse files";
    }
    CheckContext ctx;
    RecordWindow view;
    ctx.ContinuePrompt = [](const std::string&) { return false; };
    GridReset(ctx, view);
    const CheckResult result = CheckFile(ctx, view, file.Path());
    EXPECT_EQ(result.FatalText, "Premature EOF, or read error!");
    EXPECT_EQ(view.SizeLabel, std::to_string(row.FileSize > 0 ? row.FileSize : static_cast<int64_t>(head.size())));
    ASSERT_EQ(view.RowCount(), 3u);
    const auto texts = Texts(*view.Record(2));
    for (const std::string& t : row.Present) EXPECT_TRUE(Has(texts, t)) << t;
    for (const std::string& t : row.Absent) EXPECT_FALSE(Has(texts, t)) << t;
    EXPECT_EQ(view.Cell(2, 2), row.Length > 0x7FFFFFFF ? " ?" : " " + std::to_string(row.Length));
  }
}

// A file of 4 GiB and more whose PNG ends early: the bytes behind IEND are reported at their
// 64-bit position, and the check stops there when told to.
TEST(HostileSizes, AFourGibibyteFileOfWhichOnlyTheStartIsAPng) {
  const Bytes png = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("IDAT", {0x78, 0x9C}).Iend().Get();
  TempFile file(png);
  const int64_t size = (int64_t{1} << 32) + 8;
  ASSERT_EQ(truncate(file.Path().c_str(), static_cast<off_t>(size)), 0);
  struct stat st {};
  ASSERT_EQ(stat(file.Path().c_str(), &st), 0);
  if (st.st_blocks * 512 > (int64_t{1} << 20))
    GTEST_SKIP() << "the file system of " << file.Path() << " does not keep sparse files";
  CheckOutcome out;
  out.Ctx = std::make_unique<CheckContext>();
  out.View = std::make_unique<RecordWindow>();
  out.Ctx->ContinuePrompt = [&out](const std::string& text) {
    out.Prompts.push_back(text);
    return false;
  };
  GridReset(*out.Ctx, *out.View);
  out.Result = CheckFile(*out.Ctx, *out.View, file.Path());
  EXPECT_EQ(out.Result.FatalText, "Premature EOF, or read error!");
  EXPECT_EQ(out.View->SizeLabel, std::to_string(size));
  ASSERT_EQ(out.ChunkRows(), 4);
  EXPECT_TRUE(Has(Texts(out.Chunk(4)), "E:File contains data after IEND chunk."));
  EXPECT_EQ(out.Prompts, std::vector<std::string>{"File contains data after IEND chunk!"});
}

// A zlib stream of `size` bytes 'A' at the ratio deflate allows at most: one dynamic block in
// which the length 258 at distance 1 is a 1-bit code and its distance another, so every 258
// bytes after the first take two zero bits.
Bytes ThousandfoldStream(int64_t size) {
  using kestrane::test::BitWriter;
  BitWriter w;
  w.Bits(0x78, 8).Bits(0xDA, 8);  // CMF/FLG: deflate, 32K window, maximum compression
  // Literal/length codes: 285 (length 258) "0", 'A' "10", end of block "11"; distances 0 and 1
  // "0" and "1".
  kestrane::test::DynamicHeader(w, true, kestrane::test::Lengths(286, {{'A', 2}, {256, 2}, {285, 1}}),
                                kestrane::test::Lengths(2, {{0, 1}, {1, 1}}));
  w.Code(0b10, 2);  // 'A'
  Bytes bytes = w.Get();
  const int64_t matches = (size - 1) / 258;
  const std::size_t endBit = w.BitLength() + static_cast<std::size_t>(matches) * 2;  // then "11"
  bytes.resize((endBit + 2 + 7) / 8, 0);
  for (std::size_t bit = endBit; bit < endBit + 2; ++bit) bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | 1u << (bit % 8));
  // The Adler-32 of the output, from that of its blocks.
  const int64_t length = 1 + matches * 258;
  const Bytes block(1 << 20, 'A');
  const uLong blockAdler = adler32(1, block.data(), static_cast<uInt>(block.size()));
  uLong adler = 1;
  int64_t done = 0;
  for (; done + static_cast<int64_t>(block.size()) <= length; done += static_cast<int64_t>(block.size()))
    adler = adler32_combine(adler, blockAdler, static_cast<z_off_t>(block.size()));
  adler = adler32(adler, block.data(), static_cast<uInt>(length - done));
  return Cat({bytes, Be32(static_cast<uint32_t>(adler))});
}

// zTXt, iTXt and iCCP chunks of about 1 MiB that decompress to 1 GiB. Each ends in one error
// and the check goes on to the chunks after it; the record keeps a bounded number of messages.
TEST(HostileSizes, TextsThatExpandAThousandfoldToAGibibyte) {
  const Bytes stream = ThousandfoldStream(int64_t{1} << 30);
  ASSERT_LT(stream.size(), std::size_t{1100000});
  {  // zlib agrees on the stream: a gibibyte of 'A'
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(z.total_out, 1 + ((uLong{1} << 30) - 1) / 258 * 258);
    inflateEnd(&z);
  }
  // zTXt: the echo ends in a notice (the limit guards memory, the file is not at fault), and the
  // text is still decoded to its end, so that its size and counts cover all of it.
  const std::string cut = std::string("N:") + ChunkTextCutText;
  const uint64_t expanded = 1 + ((uint64_t{1} << 30) - 1) / 258 * 258;  // one line of 'A'
  const std::string whole = "I:" + std::to_string(expanded) + " bytes decompressed";
  struct TextRow {
    const char* Shows;
    std::string Type;
    Bytes Fields;  // before the zlib stream
    bool Png3;
    std::string Error;  // the message that bounds the chunk's output
    uint16_t Worst;
  };
  const TextRow rows[] = {
      {"zTXt: its echo cut", "zTXt", Cat({Str("Comment"), {0, 0}}), false, cut, SevWarning},
      {"zTXt with the PNG 3 mode: its echo cut", "zTXt", Cat({Str("Comment"), {0, 0}}), true, cut, SevWarning},
      {"iTXt: the text's cap", "iTXt", Cat({Str("Comment"), {0, 1, 0}, Str("en"), {0}, {0}}), true,
       "E:The text decompresses to more than 16777216 bytes, the limit of this check; the rest is not examined.",
       SevError},
      {"iCCP: the profile's cap", "iCCP", Cat({Str("Profile"), {0, 0}}), true,
       "E:The ICC profile decompresses to more than 16777216 bytes, the limit of this check; the rest is not "
       "examined.",
       SevError},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.Shows);
    const Bytes file = PngBuilder()
                           .Signature()
                           .Ihdr(1, 1, 8, 0)
                           .Chunk(row.Type, Cat({row.Fields, stream}))
                           .Chunk("IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01})
                           .Iend()
                           .Get();
    CheckContext ctx;
    ctx.Png3 = row.Png3;
    ctx.MessageMemoryLimit = std::size_t{32} << 20;  // what a record may hold; the default is more
    RecordWindow view;
    GridReset(ctx, view);
    ctx.CheckedFile.OpenMemory(file.data(), file.size());
    const CheckResult result = CheckOpenFile(ctx, view, "thousandfold.png");
    EXPECT_TRUE(result.Completed) << result.FatalText;
    ASSERT_EQ(view.RowCount(), 5u);
    const tChunk& text = *view.Record(2);
    const auto texts = Texts(text);
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(Has(texts, row.Error)) << texts.back();
    if (row.Type == "zTXt") {
      EXPECT_TRUE(Has(texts, whole));
      EXPECT_TRUE(Has(texts, "I:longest line: " + std::to_string(expanded) + " characters"));
    }
    EXPECT_EQ(text.WorstSeverity(), row.Worst);
    EXPECT_LE(text.MessageMemory(), ctx.MessageMemoryLimit + 1024);
    EXPECT_EQ(view.Cell(1, 3), " IDAT");  // the chunks after it are checked
    EXPECT_EQ(view.Cell(1, 4), " IEND");
  }
}

}  // namespace
}  // namespace quillet::test
