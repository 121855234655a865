// Floor of the harmonic regression: the basis values sin(2 pi x/P) and cos(2 pi x/P) at every
// point, once for the design matrix and once more for the residuals, with nothing else.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_data.hpp"

namespace {

void BM_Floor_HarmonicTrig(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double period = zel_bench::kHarmonicPeriod;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) * 6.283185307179586;
        sum += std::sin(t / period) + std::cos(t / period);
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Floor_HarmonicTrig)
    ->Arg(1000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
