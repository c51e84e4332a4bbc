// Adler-32 throughput: the plain and the AVX2 form against zlib's adler32 and libdeflate's.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "zlibcheck/Adler32.h"

namespace {

// The buffer is built on the first call and holds 1 MiB whatever n says, so a length registered
// below may not exceed 1 << 20. The fixed seed gives the same bytes on each run.
const std::vector<uint8_t>& Data(std::size_t n) {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(1 << 20);
    std::mt19937 gen(1);
    for (auto& b : d) b = static_cast<uint8_t>(gen());
    return d;
  }();
  (void)n;
  return data;
}

template <typename F>
void Run(benchmark::State& state, F update) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<uint8_t>& data = Data(n);
  // Adler-32 starts from 1. The result of one update seeds the next, which chains the iterations
  // together.
  uint32_t value = 1;
  for (auto _ : state) {
    value = update(value, data.data(), n);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Zlib(benchmark::State& s) {
  // The lambda narrows zlib's uLong result to the uint32_t that Run carries along.
  Run(s, [](uint32_t a, const uint8_t* p, std::size_t n) { return static_cast<uint32_t>(adler32_z(a, p, n)); });
}
void BM_Libdeflate(benchmark::State& s) {
  Run(s, [](uint32_t a, const uint8_t* p, std::size_t n) { return libdeflate_adler32(a, p, n); });
}
void BM_QuilletScalar(benchmark::State& s) { Run(s, quillet::AdlerUpdateScalar); }
void BM_QuilletAvx2(benchmark::State& s) {
  // The AVX2 form would stop on an illegal instruction on a CPU without it. SkipWithError does not
  // leave the function, hence the return.
  if (!quillet::AdlerHasAvx2()) {
    s.SkipWithError("no AVX2");
    return;
  }
  Run(s, quillet::AdlerUpdateAvx2);
}
void BM_QuilletDispatch(benchmark::State& s) { Run(s, quillet::AdlerUpdate); }

// 32 KiB is what the image data write callback gets per call; 1 MiB a long stretch.
BENCHMARK(BM_Zlib)->Arg(32768)->Arg(1 << 20);
BENCHMARK(BM_Libdeflate)->Arg(32768)->Arg(1 << 20);
BENCHMARK(BM_QuilletScalar)->Arg(32768)->Arg(1 << 20);
BENCHMARK(BM_QuilletAvx2)->Arg(32768)->Arg(1 << 20);
BENCHMARK(BM_QuilletDispatch)->Arg(32768)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
