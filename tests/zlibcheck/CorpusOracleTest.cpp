// zlib as the oracle for the image data analysis: for every corpus file whose first IDAT run zlib
// decompresses cleanly, the analysis must decode it too, to the same size and Adler-32, and count
// the same filter-type bytes at the same rows. PngSuite images that are not marked corrupt must
// also decompress to exactly the size the image header requires.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/Format.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

// The data of the file's first run of IDAT chunks, read the way the analysis reads it: from the
// first IDAT chunk on, up to the first chunk of any other type.
std::optional<Bytes> FirstIdatRun(const Bytes& file) {
  std::size_t pos = 8;
  Bytes run;
  bool inRun = false;
  while (pos + 12 <= file.size()) {
    const uint32_t length = BigEndian32(&file[pos]);
    if (length > file.size() - pos - 12) break;
    const bool idat = std::memcmp(&file[pos + 4], "IDAT", 4) == 0;
    if (idat) {
      inRun = true;
      run.insert(run.end(), file.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                 file.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
    } else if (inRun) {
      return run;
    }
    pos += 12 + std::size_t{length};
  }
  if (inRun) return run;
  return std::nullopt;
}

// The whole stream with nothing after its Adler-32, or nothing.
std::optional<Bytes> ZlibInflate(const Bytes& stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  Bytes out;
  uint8_t buf[65536];
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    if (out.size() > (std::size_t{1} << 30)) rc = Z_MEM_ERROR;
  }
  const bool clean = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!clean) return std::nullopt;
  return out;
}

// Filter-type bytes of the decompressed data, found row by row over the passes.
std::array<int32_t, 6> ExpectedFilterCounts(const CheckState& st, const Bytes& data) {
  std::array<int32_t, 6> counts{};
  std::size_t pos = 0;
  for (int p = 0; p < st.PassCount; ++p) {
    const PassInfo& pass = st.Passes[static_cast<std::size_t>(p)];
    if (pass.BytesPerRow == 0) continue;
    for (int32_t row = 0; row < pass.Height && pos < data.size(); ++row) {
      ++counts[std::min<uint8_t>(data[pos], 5)];
      pos += static_cast<std::size_t>(pass.BytesPerRow);
    }
  }
  return counts;
}

// The lines of the first analysis report, from the IDAT records in order (zTXt records carry
// reports of their own).
struct Report {
  std::vector<std::string> Lines;
  bool Found = false;
};
Report FirstReport(const RecordView& view) {
  Report r;
  for (std::size_t row = 1; row < view.RowCount(); ++row) {
    if (!view.Record(row) || TypeText(*view.Record(row)) != "IDAT") continue;
    for (const std::string& t : Texts(*view.Record(row))) {
      if (!r.Found && (t == "I:inflate successful" || t.rfind("E:Inflate: invalid data", 0) == 0)) r.Found = true;
      if (r.Found) r.Lines.push_back(t);
    }
    if (r.Found) break;
  }
  return r;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CorpusOracle, AnalysisAgreesWithZlib) {
  const std::filesystem::path dir = QUILLET_CORPUS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set QUILLET_CORPUS_DIR)";
  int compared = 0, suite = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
    const std::string name = entry.path().filename().string();
    const bool validSuiteImage = entry.path().parent_path().filename() == "pngsuite" && name[0] != 'x';
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<Bytes> run = FirstIdatRun(file);
    const std::optional<Bytes> data = run ? ZlibInflate(*run) : std::nullopt;
    if (validSuiteImage) {
      EXPECT_TRUE(data.has_value()) << name << ": zlib does not decompress it cleanly";
    }
    if (!data) continue;

    CheckContext ctx;
    RecordView view;
    GridReset(ctx, view);
    CheckFile(ctx, view, entry.path().string());
    const Report report = FirstReport(view);
    if (validSuiteImage) {
      EXPECT_TRUE(report.Found) << name << ": no analysis report";
    }
    if (!report.Found) continue;  // the walker never ended the run (no chunk after it)
    ++compared;
    SCOPED_TRACE(name);
    EXPECT_EQ(report.Lines[0], "I:inflate successful");
    EXPECT_EQ(report.Lines[1], "I:" + Dec(static_cast<int64_t>(data->size())) + " bytes decompressed");
    EXPECT_TRUE(Contains(report.Lines, "I:Adler32 check ok (" +
                                           Hex(static_cast<uint32_t>(adler32_z(1, data->data(), data->size())), 8) +
                                           ")."));
    if (validSuiteImage) {
      ++suite;
      EXPECT_EQ(static_cast<int64_t>(data->size()), ctx.State.ImageDataSize);
    }
    const std::array<int32_t, 6> expected = ExpectedFilterCounts(ctx.State, *data);
    for (int i = 0; i < 5; ++i) {
      const std::string prefix = "I:filter #" + Dec(i) + ":  " + Dec(expected[static_cast<std::size_t>(i)]) + " = ";
      EXPECT_TRUE(std::any_of(report.Lines.begin(), report.Lines.end(),
                              [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }))
          << "expected " << prefix;
    }
    EXPECT_EQ(std::any_of(report.Lines.begin(), report.Lines.end(),
                          [](const std::string& t) { return t.rfind("E:illegal filter bytes:  ", 0) == 0; }),
              expected[5] != 0);
  }
  EXPECT_GT(suite, 150);
  EXPECT_GT(compared, suite);
}

}  // namespace
}  // namespace quillet::test
