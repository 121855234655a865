#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "zel/api/zel_fit_net.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/regression/equal_distance_fit.hpp"
#include "zel/regression/moment.hpp"
#include "zel/regression/special_functions.hpp"

namespace {

// y = 1 + 2x with a deterministic scatter of amplitude 0.5 at x_i = i/100.
struct LineData {
  std::vector<double> x, y, w;
};
LineData MakeLine(std::size_t n) {
  LineData d;
  d.x.resize(n);
  d.y.resize(n);
  d.w.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = static_cast<double>(i) / 100;
    d.x[i] = xi;
    d.y[i] = 1 + 2 * xi + 0.5 * std::sin(static_cast<double>(i) * 0.7);
    d.w[i] = 0.5 + 0.1 * static_cast<double>(i % 7);
  }
  return d;
}

void BM_LinearRegressionFit(benchmark::State& state) {
  const LineData d = MakeLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(ZelLibNet::CZelFitNet::LinearRegressionFit(d.x, d.y, true));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LinearRegressionFit)->Arg(1000)->Arg(1000000);

void BM_WeightedLinearRegressionFitNet(benchmark::State& state) {
  const LineData d = MakeLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ZelLibNet::CZelFitNet::WeightedLinearRegressionFitNet(d.x, d.y, d.w, true));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WeightedLinearRegressionFitNet)->Arg(1000)->Arg(1000000);

void BM_EqualDistanceLinearRegressionFit(benchmark::State& state) {
  const LineData d = MakeLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(EqualDistanceLinearRegressionFit(d.y, 0.01, true));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EqualDistanceLinearRegressionFit)->Arg(1000000);

void BM_moment(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ZELVec<double> data(n);
  for (int i = 0; i < n; ++i)
    data[i] = std::sin(i * 0.37) + 0.001 * i;
  double ave = 0, adev = 0, sdev = 0, var = 0, skew = 0, curt = 0;
  for (auto _ : state) {
    ZEL::moment(data, ave, adev, sdev, var, skew, curt);
    benchmark::DoNotOptimize(curt);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_moment)->Arg(1000000);

// A fixed spread over both branches of gammq (series for x < a + 1, continued fraction
// otherwise), all within the iteration limit.
std::vector<std::pair<double, double>> GammqArguments() {
  std::vector<std::pair<double, double>> args;
  for (const double a : {0.5, 1.0, 2.5, 5.0, 10.0, 20.0})
    for (const double x : {0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0})
      args.emplace_back(a, x);
  return args;
}

void BM_gammq(benchmark::State& state) {
  const auto args = GammqArguments();
  for (auto _ : state) {
    for (const auto& [a, x] : args)
      benchmark::DoNotOptimize(ZEL::gammq(a, x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_gammq);

// Both sides of the branch point (a + 1)/(a + b + 2) of betai.
struct BetaArguments {
  double a, b, x;
};
std::vector<BetaArguments> BetaiArguments() {
  std::vector<BetaArguments> args;
  for (const double a : {0.5, 1.0, 2.5, 10.0, 50.0})
    for (const double b : {0.5, 3.0, 20.0})
      for (const double x : {0.05, 0.25, 0.5, 0.75, 0.95})
        args.push_back({a, b, x});
  return args;
}

void BM_betai(benchmark::State& state) {
  const auto args = BetaiArguments();
  for (auto _ : state) {
    for (const auto& p : args)
      benchmark::DoNotOptimize(ZEL::betai(p.a, p.b, p.x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_betai);

}  // namespace
