// The whole check of one large file against what bounds it: reading the file twice (the walker's
// CRC pass and the image data pass) and inflating its image data with zlib and with libdeflate.
// Uses the files of make_bench_pngs in QUILLET_BENCH_PNGS (default /tmp/quillet-bench-pngs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/CheckContext.h"
#include "check/CheckRun.h"
#include "check/RecordView.h"
#include "engine/Crc32.h"
#include "zlibcheck/Adler32.h"

namespace {

// The variable is read on each call. When it is set, its value is used as it stands, with a slash
// and the name appended.
std::string PngPath(const char* name) {
  const char* dir = std::getenv("QUILLET_BENCH_PNGS");
  return std::string(dir != nullptr ? dir : "/tmp/quillet-bench-pngs") + "/" + name;
}

std::vector<uint8_t> Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses round the first argument keep this from being parsed as a function
  // declaration. A file that cannot be opened gives an empty vector, which the callers take as
  // "not generated yet".
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The concatenated IDAT data (a zlib stream) and the image data size of a generated file.
std::vector<uint8_t> IdatStream(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out;
  // Starts after the 8-byte signature. A chunk has 12 bytes besides its data: length, type and
  // CRC, 4 each. With the 13-byte IHDR at 8, the next chunk is at 8 + 12 + 13 = 33.
  for (std::size_t pos = 8; pos + 12 <= file.size();) {
    const uint32_t len = quillet::BigEndian32(&file[pos]);
    if (std::memcmp(&file[pos + 4], "IDAT", 4) == 0)
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                 file.begin() + static_cast<std::ptrdiff_t>(pos + 8 + len));
    pos += 12 + std::size_t{len};
  }
  return out;
}

void BM_WholeCheck(benchmark::State& state, const char* name) {
  const std::string path = PngPath(name);
  // This load just tests that the file is there. It happens before the timed loop, as does the
  // construction of ctx and view, which all iterations share.
  if (Load(path).empty()) return state.SkipWithError("run make_bench_pngs first");
  quillet::CheckContext ctx;
  quillet::RecordView view;
  for (auto _ : state) {
    // The reset comes before each check because ctx and view are reused. It is inside the loop, so
    // its cost is part of the measured time.
    quillet::GridReset(ctx, view);
    const quillet::CheckResult r = quillet::CheckFile(ctx, view, path);
    benchmark::DoNotOptimize(r.Completed);
  }
  state.counters["errors"] = ctx.State.ErrorCount;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Load(path).size()));
}

// Two passes of 65528-byte preads over the file, with CRC-32 on the first and Adler-32 on the
// second: the I/O and checksum floor of the whole check, without inflating.
void BM_ReadTwiceWithChecksums(benchmark::State& state, const char* name) {
  const std::string path = PngPath(name);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return state.SkipWithError("run make_bench_pngs first");
  std::vector<uint8_t> buf(65528);
  int64_t size = 0;
  for (auto _ : state) {
    // Both checksums restart in each iteration, so an iteration is one complete double pass.
    uint32_t crc = quillet::CrcPreset, adler = 1;
    size = 0;
    for (int pass = 0; pass < 2; ++pass) {
      off_t pos = 0;
      // pread takes its offset from pos and leaves the descriptor's own position alone, so the
      // second pass needs no seek. End of file (0) and a read error (-1) both end the loop.
      for (ssize_t got; (got = ::pread(fd, buf.data(), buf.size(), pos)) > 0; pos += got) {
        if (pass == 0)
          crc = quillet::CrcUpdate(crc, buf.data(), static_cast<std::size_t>(got));
        else
          adler = quillet::AdlerUpdate(adler, buf.data(), static_cast<std::size_t>(got));
      }
      // Both passes set the same size, so the file counts once although it is read twice. That
      // keeps the rate comparable with BM_WholeCheck.
      size = pos;
    }
    benchmark::DoNotOptimize(crc);
    benchmark::DoNotOptimize(adler);
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_ZlibUncompress(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> stream = IdatStream(Load(PngPath(name)));
  if (stream.empty()) return state.SkipWithError("run make_bench_pngs first");
  // Room for the filtered rows of a 6000 x 4000 RGB image: 72,000,000 sample bytes plus one filter
  // byte for each of the 4000 rows.
  std::vector<uint8_t> out(6000u * 4000u * 3u + 4000u);
  for (auto _ : state) {
    // uncompress takes the capacity in n and overwrites it with the size produced, so n has to be
    // set again for each call.
    uLongf n = out.size();
    benchmark::DoNotOptimize(uncompress(out.data(), &n, stream.data(), static_cast<uLong>(stream.size())));
  }
  // The rate counts compressed bytes, not output, to stand beside the file-size rates above.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

void BM_LibdeflateZlib(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> stream = IdatStream(Load(PngPath(name)));
  if (stream.empty()) return state.SkipWithError("run make_bench_pngs first");
  std::vector<uint8_t> out(6000u * 4000u * 3u + 4000u);
  // Allocated once outside the loop, so the timing covers decompression alone.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    std::size_t n = 0;
    benchmark::DoNotOptimize(libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &n));
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

BENCHMARK_CAPTURE(BM_WholeCheck, photo_1m, "photo-1m.png")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_WholeCheck, photo_8k, "photo-8k.png")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_WholeCheck, screen_1m, "screen-1m.png")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ReadTwiceWithChecksums, photo_1m, "photo-1m.png")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ZlibUncompress, photo_1m, "photo-1m.png")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_LibdeflateZlib, photo_1m, "photo-1m.png")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ZlibUncompress, screen_1m, "screen-1m.png")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_LibdeflateZlib, screen_1m, "screen-1m.png")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
