// Throughput of the chunk CRC forms beside zlib's crc32, on a chunk-type-sized block (13 bytes,
// the IHDR data), one read buffer's worth (64 KiB) and a large block (1 MiB).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "engine/Crc32.h"

namespace {

using UpdateFn = uint32_t (*)(uint32_t, const uint8_t*, std::size_t);

// Exactly as long as the largest size in CRC_SIZES; a larger size there needs a larger buffer
// here. The seed is fixed, so runs see the same bytes.
const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::mt19937 gen(7);
    std::vector<uint8_t> v(1u << 20);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
  }();
  return data;
}

void RunForm(benchmark::State& state, UpdateFn update) {
  const auto length = static_cast<std::size_t>(state.range(0));
  // Fetched before the loop, so that filling the buffer is not timed.
  const uint8_t* p = Data().data();
  uint32_t reg = quillet::CrcPreset;
  for (auto _ : state) {
    // The register feeds the next call, so an update cannot start before the previous one has
    // finished.
    reg = update(reg, p, length);
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Bytewise(benchmark::State& state) { RunForm(state, quillet::CrcUpdateBytewise); }
void BM_Slicing8(benchmark::State& state) { RunForm(state, quillet::CrcUpdateSlicing8); }
void BM_CrcUpdate(benchmark::State& state) { RunForm(state, quillet::CrcUpdate); }

void BM_Clmul(benchmark::State& state) {
  if (!quillet::CrcHasClmul()) {
    state.SkipWithError("CPU has no PCLMULQDQ");
    return;
  }
  RunForm(state, quillet::CrcUpdateClmul);
}

// zlib does not fit UpdateFn: it works on uLong, starts from 0 and does the initial and final
// inversion inside each call. Hence a loop of its own.
void BM_Zlib(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const uint8_t* p = Data().data();
  uLong crc = 0;
  for (auto _ : state) {
    crc = crc32_z(crc, p, length);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Expands to the rest of a call chain, so it has to follow an arrow, as below.
#define CRC_SIZES Arg(13)->Arg(64 << 10)->Arg(1 << 20)
BENCHMARK(BM_Bytewise)->CRC_SIZES;
BENCHMARK(BM_Slicing8)->CRC_SIZES;
BENCHMARK(BM_Clmul)->CRC_SIZES;
BENCHMARK(BM_CrcUpdate)->CRC_SIZES;
BENCHMARK(BM_Zlib)->CRC_SIZES;

}  // namespace

BENCHMARK_MAIN();
