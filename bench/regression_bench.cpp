/*
 * Times zel's line fits, sample moments and incomplete gamma and beta functions. Inputs are built
 * before the timing loop, so a measured iteration holds the library call and not the data
 * generation. Results go to DoNotOptimize, which keeps the compiler from dropping a call whose
 * value is otherwise unused. Throughput counts data points for the fits and moments, and argument
 * sets for the special functions.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "bench_data.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/regression/equal_distance_fit.hpp"
#include "zel/regression/moment.hpp"
#include "zel/regression/special_functions.hpp"

namespace {

using zel_bench::LineData;
using zel_bench::MakeLine;

void BM_LinearRegressionFit(benchmark::State& state) {
  const LineData d = MakeLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(ZelLibNet::CZelFitNet::LinearRegressionFit(d.x, d.y, true));
  // Iterations times points: 10 iterations over 1000 points count as 10000 items, which keeps the
  // rates of different sizes comparable.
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

// The fit gets only the ordinates and a fixed step of 0.01; the abscissas in d are not passed.
void BM_EqualDistanceLinearRegressionFit(benchmark::State& state) {
  const LineData d = MakeLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(EqualDistanceLinearRegressionFit(d.y, 0.01, true));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EqualDistanceLinearRegressionFit)->Arg(1000000);

void BM_moment(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> sample = zel_bench::MomentSample(static_cast<std::size_t>(n));
  // The sample is copied into the vector type that moment takes, outside the loop so that the copy
  // is not timed.
  ZELVec<double> data(n);
  for (int i = 0; i < n; ++i)
    data[i] = sample[static_cast<std::size_t>(i)];
  double ave = 0, adev = 0, sdev = 0, var = 0, skew = 0, curt = 0;
  for (auto _ : state) {
    ZEL::moment(data, ave, adev, sdev, var, skew, curt);
    benchmark::DoNotOptimize(curt);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_moment)->Arg(1000000);

void BM_gammq(benchmark::State& state) {
  const auto args = zel_bench::GammqArguments();
  for (auto _ : state) {
    for (const auto& [a, x] : args)
      benchmark::DoNotOptimize(ZEL::gammq(a, x));
  }
  // One iteration runs through the whole argument list, so it counts args.size() items.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_gammq);

void BM_betai(benchmark::State& state) {
  const auto args = zel_bench::BetaiArguments();
  for (auto _ : state) {
    for (const auto& p : args)
      benchmark::DoNotOptimize(ZEL::betai(p.a, p.b, p.x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_betai);

}  // namespace
