// The search for PNGs inside a large file (1 GiB of random bytes with a few PNGs in it, made in
// /tmp and removed afterwards): bytes a second and the memory it takes beyond what the program
// had (peak resident size, which must not grow with the file). And the cost of the diagnosis on
// a check that finds nothing wrong, beside the check alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "repair/CheckFacts.h"
#include "repair/Diagnose.h"
#include "repair/PngLayout.h"
#include "repair/Search.h"

namespace {

// A real PNG: an RGB gradient with noise, zlib-compressed, in one IDAT.
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> raw;
  raw.reserve(std::size_t{height} * (1 + 3 * std::size_t{width}));
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) raw.push_back(static_cast<uint8_t>(x * (c + 1) + y + (gen() & 7)));
  }
  uLongf zsize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(zsize);
  compress2(z.data(), &zsize, raw.data(), static_cast<uLong>(raw.size()), 6);
  z.resize(zsize);
  std::vector<uint8_t> png(quillet::repair::PngSignature.begin(), quillet::repair::PngSignature.end());
  uint8_t ihdr[13] = {0};
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  ihdr[8] = 8;
  ihdr[9] = 2;
  for (const auto& c : {quillet::repair::MakeChunk("IHDR", ihdr, 13), quillet::repair::MakeChunk("IDAT", z.data(), z.size()),
                        quillet::repair::MakeChunk("IEND", nullptr, 0)})
    png.insert(png.end(), c.begin(), c.end());
  return png;
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// 1 GiB of random bytes with `count` PNGs at spread places.
std::string MakeBlob(int64_t size, int count) {
  const std::string path = "/tmp/quillet-search-bench-" + std::to_string(getpid()) + ".bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<uint64_t> block(std::size_t{1} << 17);  // 1 MiB
  uint64_t s = 0x9E3779B97F4A7C15u;
  int64_t written = 0;
  int placed = 0;
  while (written < size) {
    for (auto& w : block) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      w = s;
    }
    std::fwrite(block.data(), 8, block.size(), f);
    written += static_cast<int64_t>(block.size() * 8);
    if (placed < count && written >= (placed + 1) * (size / (count + 1))) {
      const std::vector<uint8_t> png = MakePng(300 + 100 * static_cast<uint32_t>(placed), 200, static_cast<uint32_t>(placed));
      std::fwrite(png.data(), 1, png.size(), f);
      written += static_cast<int64_t>(png.size());
      ++placed;
    }
  }
  std::fclose(f);
  return path;
}

void BM_SearchOneGiB(benchmark::State& state) {
  const std::string path = MakeBlob(int64_t{1} << 30, 5);
  const long before = PeakKb();
  int64_t scanned = 0, found = 0;
  for (auto _ : state) {
    const quillet::repair::SearchResult r =
        quillet::repair::SearchFile(path, {}, [&](const quillet::repair::FoundPng& f) { benchmark::DoNotOptimize(f.Size); });
    scanned += r.Scanned;
    found = r.Found;
  }
  state.SetBytesProcessed(scanned);
  state.counters["found"] = static_cast<double>(found);
  state.counters["peak_growth_MB"] = static_cast<double>(PeakKb() - before) / 1024.0;
  std::remove(path.c_str());
}
BENCHMARK(BM_SearchOneGiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A clean file of about 12 MB: the check alone, and the check with the diagnosis after it.
const std::vector<uint8_t>& CleanPng() {
  static const std::vector<uint8_t> png = MakePng(2400, 1600, 1);
  return png;
}

void BM_CheckOnly(benchmark::State& state) {
  const auto& png = CleanPng();
  for (auto _ : state) {
    const quillet::repair::CheckFacts facts = quillet::repair::CheckBytes(png.data(), png.size());
    benchmark::DoNotOptimize(facts.ErrorCount);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_CheckOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckAndDiagnose(benchmark::State& state) {
  const auto& png = CleanPng();
  for (auto _ : state) {
    const quillet::repair::CheckFacts facts = quillet::repair::CheckBytes(png.data(), png.size());
    const quillet::repair::Diagnosis d = quillet::repair::Diagnose(png.data(), png.size(), facts);
    benchmark::DoNotOptimize(d.Findings.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_CheckAndDiagnose)->Unit(benchmark::kMillisecond)->UseRealTime();

// The diagnosis alone on the clean file's facts.
void BM_DiagnoseClean(benchmark::State& state) {
  const auto& png = CleanPng();
  const quillet::repair::CheckFacts facts = quillet::repair::CheckBytes(png.data(), png.size());
  for (auto _ : state) {
    const quillet::repair::Diagnosis d = quillet::repair::Diagnose(png.data(), png.size(), facts);
    benchmark::DoNotOptimize(d.Findings.size());
  }
}
BENCHMARK(BM_DiagnoseClean)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
