// The fixed cost of one small check through the report, the path of every front end that takes
// a Report (Python's check(bytes), the web page): a 1x1 PNG checked in memory on a context kept
// from check to check, on a new context each time, and with its JSON (every message's code).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/Report.h"

namespace {

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  const auto put32 = [&out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  put32(static_cast<uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(static_cast<uint32_t>(crc32(0, out.data() + from, static_cast<uInt>(out.size() - from))));
}

// Grey, 8 bits, one pixel, with a gAMA chunk: the 1x1 PNG of the Python benchmark.
std::vector<uint8_t> TinyPng() {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
  PutChunk(png, "gAMA", {0, 0, 0xB1, 0x8F});
  const uint8_t raw[2] = {0, 0};
  std::vector<uint8_t> idat(compressBound(2));
  uLongf size = idat.size();
  compress(idat.data(), &size, raw, 2);
  idat.resize(size);
  PutChunk(png, "IDAT", idat);
  PutChunk(png, "IEND", {});
  return png;
}

void BM_TinyReportKeptContext(benchmark::State& state) {
  const std::vector<uint8_t> png = TinyPng();
  quillet::CheckContext ctx;
  const quillet::CheckOptions options;
  for (auto _ : state) {
    quillet::Report r = quillet::CheckBytesToReport(ctx, "<bytes>", png.data(), png.size(), options);
    benchmark::DoNotOptimize(r.Chunks.data());
  }
}

void BM_TinyReportNewContext(benchmark::State& state) {
  const std::vector<uint8_t> png = TinyPng();
  const quillet::CheckOptions options;
  for (auto _ : state) {
    quillet::Report r = quillet::CheckBytesToReport("<bytes>", png.data(), png.size(), options);
    benchmark::DoNotOptimize(r.Chunks.data());
  }
}

void BM_TinyReportAndJson(benchmark::State& state) {
  const std::vector<uint8_t> png = TinyPng();
  quillet::CheckContext ctx;
  const quillet::CheckOptions options;
  for (auto _ : state) {
    const std::string json =
        quillet::ReportJson(quillet::CheckBytesToReport(ctx, "<bytes>", png.data(), png.size(), options));
    benchmark::DoNotOptimize(json.data());
  }
}

}  // namespace

BENCHMARK(BM_TinyReportKeptContext);
BENCHMARK(BM_TinyReportNewContext);
BENCHMARK(BM_TinyReportAndJson);

BENCHMARK_MAIN();
