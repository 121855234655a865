/*
 * Times evaluating the two sigmoid models on a grid built before the timed loop; items are points,
 * so rates at 1000 and 100000 compare directly.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "zel/fit/curves.hpp"

namespace {

void BM_GetBoltzmannCurve(benchmark::State& state) {
  const auto X = GetEqualDistanceValues(0, 20, static_cast<int>(state.range(0)) - 1, false);
  const std::vector<double> p{1, 5, 10, 2};
  for (auto _ : state)
    benchmark::DoNotOptimize(GetBoltzmannCurve(X, p));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetBoltzmannCurve)->Arg(1000)->Arg(100000);

void BM_GetLogisticCurve(benchmark::State& state) {
  const auto X = GetEqualDistanceValues(1, 21, static_cast<int>(state.range(0)) - 1, false);
  // Range and parameters are those of LogisticData, whose formula without the wobble gives (1 -
  // 5)/2 + 5 = 3 at x = 10.
  const std::vector<double> p{1, 5, 10, 4};
  for (auto _ : state)
    benchmark::DoNotOptimize(GetLogisticCurve(X, p));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetLogisticCurve)->Arg(1000)->Arg(100000);

}  // namespace
