#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/optimal_harmonic_sampling.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/svd.hpp"

namespace {

/// Noisy samples of 1 + 2 sin(2 pi i/P) - 0.5 cos(2 pi i/P).
std::vector<double> NoisyHarmonic(int n, int period) {
  std::mt19937 gen(42);
  std::normal_distribution<double> noise(0, 0.3);
  std::vector<double> y(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = i * 6.283185307179586 / period;
    y[static_cast<std::size_t>(i)] = 1 + 2 * std::sin(t) - 0.5 * std::cos(t) + noise(gen);
  }
  return y;
}

void BM_HarmonicRegression(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> Y = NoisyHarmonic(n, 50);
  for (auto _ : state) {
    auto r = ZelLibNet::CZelFitNet::HarmonicRegressionForSampledSignal(Y, 50);
    benchmark::DoNotOptimize(r.Estimates.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HarmonicRegression)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_svdcmp(benchmark::State& state, int m, int n) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> dist(-1, 1);
  ZELMat<double> source(m, n);
  for (int i = 0; i < m * n; ++i)
    source.data()[i] = dist(gen);
  ZELMat<double> a(m, n);
  ZELVec<double> w(n);
  ZELMat<double> v(n, n);
  for (auto _ : state) {
    std::copy(source.data(), source.data() + m * n, a.data());
    ZEL::svdcmp(a, w, v);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK_CAPTURE(BM_svdcmp, 1000x3, 1000, 3);
BENCHMARK_CAPTURE(BM_svdcmp, 200x20, 200, 20);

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
