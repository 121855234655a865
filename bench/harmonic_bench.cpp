/*
 * Times three numerical routines on generated input: a harmonic regression, a singular value
 * decomposition and a search for sampling points. The regression and the decomposition get their
 * input built before the timed loop, so only the library call and what the loop body does around
 * it are measured. Passing a result pointer to DoNotOptimize keeps the compiler from dropping the
 * work.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_data.hpp"
#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/optimal_harmonic_sampling.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/svd.hpp"

namespace {

void BM_HarmonicRegression(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> Y = zel_bench::NoisyHarmonic(n, zel_bench::kHarmonicPeriod);
  for (auto _ : state) {
    auto r =
        ZelLibNet::CZelFitNet::HarmonicRegressionForSampledSignal(Y, zel_bench::kHarmonicPeriod);
    benchmark::DoNotOptimize(r.Estimates.data());
  }
  // Counts samples as items, so the reported rate is samples per second and can be compared across
  // sizes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HarmonicRegression)
    ->Arg(1000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMicrosecond);

void BM_svdcmp(benchmark::State& state, int m, int n) {
  const std::vector<double> source = zel_bench::SvdSource(m, n);
  ZELMat<double> a(m, n);
  ZELVec<double> w(n);
  ZELMat<double> v(n, n);
  for (auto _ : state) {
    // The refill gives every decomposition the same input whatever svdcmp left in a. Its cost,
    // 3000 doubles for 1000x3, is part of the measured time.
    std::copy(source.data(), source.data() + m * n, a.data());
    ZEL::svdcmp(a, w, v);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK_CAPTURE(BM_svdcmp, 1000x3, 1000, 3);
BENCHMARK_CAPTURE(BM_svdcmp, 200x20, 200, 20);
BENCHMARK_CAPTURE(BM_svdcmp, 1000000x3, 1000000, 3)->Unit(benchmark::kMillisecond);

void BM_FindOptimalSampling(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto s = ZelLibNet::COptimalHarmonicSampling::FindOptimalSampling(1, 0.3, 0, 1e-3, n);
    benchmark::DoNotOptimize(s.X.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindOptimalSampling)->Arg(100)->Arg(10000);

}  // namespace
