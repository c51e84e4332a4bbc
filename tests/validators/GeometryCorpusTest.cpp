// The image geometry against zlib as an oracle: for every valid PngSuite image, the IDAT data
// inflated by zlib must have exactly the size the IHDR geometry predicts, and walking it row by
// row with the pass table must put a legal filter-type byte at the start of every row.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

// The concatenated data of all IDAT chunks; nullopt when the chunk structure is broken.
std::optional<Bytes> IdatData(const Bytes& file) {
  Bytes out;
  std::size_t pos = 8;
  while (pos + 12 <= file.size()) {
    const uint32_t length = BigEndian32(&file[pos]);
    if (length > file.size() - pos - 12) return std::nullopt;
    if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                   file.begin() + static_cast<std::ptrdiff_t>(pos + 8), "IDAT"))
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                 file.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
    pos += 12 + std::size_t{length};
  }
  return out;
}

// zlib's decompression of a complete stream; nullopt when zlib rejects it.
std::optional<Bytes> Inflate(const Bytes& stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  Bytes out;
  uint8_t block[16384];
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = block;
    z.avail_out = sizeof block;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), block, block + (sizeof block - z.avail_out));
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // stream ends early
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

TEST(GeometryCorpus, ImageDataSizeMatchesZlib) {
  const std::filesystem::path dir = std::filesystem::path(QUILLET_CORPUS_DIR) / "pngsuite";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set QUILLET_CORPUS_DIR)";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png" || name.starts_with("x")) continue;
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<Bytes> idat = IdatData(file);
    ASSERT_TRUE(idat.has_value());
    const std::optional<Bytes> image = Inflate(*idat);
    if (!image) continue;

    CheckContext ctx;
    RecordView view;
    GridReset(ctx, view);
    CheckFile(ctx, view, entry.path().string());
    const CheckState& s = ctx.State;
    ASSERT_GE(s.ImageDataSize, 0);
    EXPECT_EQ(static_cast<std::size_t>(s.ImageDataSize), image->size());

    int32_t rows = 0;
    std::size_t pos = 0;
    for (std::size_t p = 0; p < s.PassCount; ++p) {
      const PassInfo& pass = s.Passes[p];
      rows += pass.Height;
      if (pass.BytesPerRow == 0) continue;
      for (int32_t r = 0; r < pass.Height && pos < image->size(); ++r) {
        EXPECT_LE((*image)[pos], 4) << "pass " << p + 1 << ", row " << r;
        pos += static_cast<std::size_t>(pass.BytesPerRow);
      }
    }
    EXPECT_EQ(rows, s.TotalRows);
    EXPECT_EQ(pos, image->size());
    ++compared;
  }
  // Guards against a silently empty comparison (a moved corpus, a broken chunk reader).
  EXPECT_GT(compared, 150);
}

}  // namespace
}  // namespace quillet::test
