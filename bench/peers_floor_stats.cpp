// The floor of linregress on 10^6 points: the time to read x and y once, as a plain sum of both
// arrays with 16 independent 8-lane accumulators (compiled for AVX-512, AVX2 and the baseline,
// chosen at load time), nothing else in the loop.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bench_data.hpp"

namespace {

typedef double Lanes __attribute__((vector_size(64)));

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
double
SumOfBoth(const double* x, const double* y, std::size_t n) {
  Lanes a[4] = {};
  Lanes b[4] = {};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (std::size_t k = 0; k < 4; ++k) {
      Lanes v;
      std::memcpy(&v, x + i + 8 * k, sizeof v);
      a[k] += v;
      std::memcpy(&v, y + i + 8 * k, sizeof v);
      b[k] += v;
    }
  }
  double s = 0;
  for (; i < n; ++i)
    s += x[i] + y[i];
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t l = 0; l < 8; ++l)
      s += a[k][l] + b[k][l];
  return s;
}

void BM_Floor_LinregressRead(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto line = zel_bench::MakeLine(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SumOfBoth(line.x.data(), line.y.data(), n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * n * sizeof(double)));
}
BENCHMARK(BM_Floor_LinregressRead)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
