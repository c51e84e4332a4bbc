// The picture decoder against two oracles on every corpus file: zlib says how much of the image
// data really decodes (so where the first damaged row must be), and Qt's PNG reader (libpng)
// gives the pixels of every image that decodes whole.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "picture/Picture.h"

#ifdef QUILLET_HAVE_QT
#include <QImage>
#include <QImageReader>
#endif

using namespace quillet::picture;

namespace {

using Bytes = std::vector<uint8_t>;

std::filesystem::path CorpusDir() { return QUILLET_CORPUS_DIR; }

std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = CorpusDir();
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() != ".txt" && entry.path().extension() != ".md" &&
        entry.path().extension() != ".tsv")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The decode-order index of the first row that zlib's output does not complete or that starts
// with an illegal filter type, and whether it is the latter; -1 when every row is whole.
struct Expected {
  int64_t Row = -1;
  bool IllegalFilter = false;
};

Expected ZlibExpectation(const Bytes& file, const std::vector<ChunkSpan>& spans, const Picture& pic) {
  Bytes data;
  bool inRun = false;
  for (const ChunkSpan& s : spans) {
    const bool idat = std::memcmp(s.Type.data(), "IDAT", 4) == 0;
    if (!idat && inRun) break;
    if (!idat) continue;
    inRun = true;
    const auto begin = static_cast<std::size_t>(std::min<int64_t>(s.DataPos, static_cast<int64_t>(file.size())));
    const auto end = static_cast<std::size_t>(std::min<int64_t>(s.DataPos + s.Length, static_cast<int64_t>(file.size())));
    data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(begin), file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  uint64_t need = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(pic.PassCount); ++p)
    if (pic.Passes[p].Width != 0) need += (pic.Passes[p].RowBytes + 1) * pic.Passes[p].Height;
  Bytes out(static_cast<std::size_t>(need + 1));
  z_stream z{};
  inflateInit(&z);
  z.next_in = data.data();
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  while (inflate(&z, Z_SYNC_FLUSH) == Z_OK && z.avail_out > 0 && z.avail_in > 0) {
  }
  const uint64_t got = out.size() - z.avail_out;
  inflateEnd(&z);
  Expected e;
  uint64_t pos = 0;
  int64_t index = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(pic.PassCount); ++p) {
    if (pic.Passes[p].Width == 0) continue;
    for (uint32_t r = 0; r < pic.Passes[p].Height; ++r, ++index) {
      const uint64_t end = pos + 1 + pic.Passes[p].RowBytes;
      if (end > got) return {index, false};
      if (out[static_cast<std::size_t>(pos)] > 4) return {index, true};
      pos = end;
    }
  }
  return e;
}

int64_t FirstDamagedIndex(const Picture& pic) {
  if (!pic.IsDamaged()) return -1;
  int64_t index = 0;
  for (std::size_t p = 0; p + 1 < static_cast<std::size_t>(pic.FirstDamagedPass); ++p)
    if (pic.Passes[p].Width != 0) index += pic.Passes[p].Height;
  return index + pic.FirstDamagedPassRow;
}

}  // namespace

TEST(PictureCorpus, DamageIsWhereZlibStopsAndPixelsAreQtsOwn) {
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no corpus at " << CorpusDir() << " (set QUILLET_CORPUS_DIR)";
  int decoded = 0, compared = 0, damaged = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const Bytes file = ReadFile(path);
    const ReadAtFn read = [&file](int64_t pos, uint8_t* out, std::size_t count) -> std::size_t {
      if (pos < 0 || static_cast<uint64_t>(pos) >= file.size()) return 0;
      const std::size_t n = std::min(count, file.size() - static_cast<std::size_t>(pos));
      std::memcpy(out, file.data() + pos, n);
      return n;
    };
    const auto spans = WalkChunkSpans(read, static_cast<int64_t>(file.size()));
    DecodeLimits limits;
    limits.MaxBytes = 64 << 20;  // the corpus's decompression bombs are left out this way
    const Picture pic = DecodePicture(spans, read, limits);
    if (!pic.HasPixels()) continue;
    ++decoded;
    const Expected want = ZlibExpectation(file, spans, pic);
    const int64_t ours = FirstDamagedIndex(pic);
    if (pic.FirstDamage == Damage::InvalidStream && !pic.BadZlibHeader) {
      // The library gives up its last window on invalid data: the bytes decoded since its last
      // read of input are lost, so the damage may start earlier, never later.
      EXPECT_GE(want.Row, 0);
      EXPECT_LE(ours, want.Row);
    } else {
      EXPECT_EQ(ours, want.Row) << pic.DamageText();
      EXPECT_EQ(pic.FirstDamage == Damage::IllegalFilter, want.IllegalFilter) << pic.DamageText();
    }
    if (pic.IsDamaged()) {
      ++damaged;
      continue;
    }
#ifdef QUILLET_HAVE_QT
    QImageReader reader(QString::fromStdString(path.string()));
    reader.setDecideFormatFromContent(true);
    const QImage theirs = reader.read();
    if (theirs.isNull()) continue;  // e.g. a critical chunk libpng refuses; nothing to compare
    // Qt's reader does not follow the tRNS colour key of 16-bit images: it shows the key's
    // pixels opaque, other pixels of the same image differently whether it is interlaced or
    // not (PngSuite's tbbn2c16 and libpng's iftbbn2c16 are one image), so it is no oracle there.
    if (pic.BitDepth == 16 && pic.HasColourKey) continue;
    ++compared;
    const QImage mine = QImage(pic.Rgba.data(), static_cast<int>(pic.Width), static_cast<int>(pic.Height),
                               static_cast<qsizetype>(pic.Width) * 4, QImage::Format_RGBA8888);
    const QImage b = theirs.convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(mine.size(), b.size());
    int bad = 0;
    for (int y = 0; y < mine.height() && bad < 3; ++y) {
      if (std::memcmp(mine.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(mine.width()) * 4) == 0) continue;
      for (int x = 0; x < mine.width() && bad < 3; ++x) {
        const QRgb m = mine.pixel(x, y), t = b.pixel(x, y);
        // The colour of a wholly transparent pixel carries no meaning.
        if (m == t || (qAlpha(m) == 0 && qAlpha(t) == 0)) continue;
        // Qt brings 16-bit samples to 8 bits by its own way (through premultiplied 16-bit
        // values), which may differ from the high byte by one step.
        if (pic.BitDepth == 16) {
          const QRgb pm = qPremultiply(m), pt = qPremultiply(t);
          auto near = [](int a, int b2) { return a - b2 <= 1 && b2 - a <= 1; };
          if (near(qRed(pm), qRed(pt)) && near(qGreen(pm), qGreen(pt)) && near(qBlue(pm), qBlue(pt)) && near(qAlpha(pm), qAlpha(pt)))
            continue;
        }
        // A palette index beyond the palette is an error of the file; Qt shows it white, we black.
        if (pic.ColorType == 3 && pic.Samples(static_cast<uint32_t>(x), static_cast<uint32_t>(y)).at(0) >= pic.PaletteEntries)
          continue;
        ++bad;
        ADD_FAILURE() << "pixel " << x << "," << y << ": ours " << std::hex << m << " Qt's " << t << " (colour type "
                      << std::dec << int{pic.ColorType} << ", depth " << int{pic.BitDepth} << ")";
      }
    }
#endif
  }
  std::cout << decoded << " files decoded, " << damaged << " with damaged rows, " << compared << " compared with Qt\n";
  EXPECT_GT(decoded, 200);
  EXPECT_GT(damaged, 5);
#ifdef QUILLET_HAVE_QT
  EXPECT_GT(compared, 150);
#endif
}
