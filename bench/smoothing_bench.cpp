/*
 * Times the computation of Savitzky-Golay weights by ZEL::savgol, for smoothing and for the first
 * derivative, with no signal being filtered.
 */
#include <benchmark/benchmark.h>

#include "zel/core/zel_vec.hpp"
#include "zel/smoothing/savgol.hpp"

namespace {

// Centred window of range(0) points, polynomial degree range(1), derivative order ld.
void RunSavgol(benchmark::State& state, int ld) {
  const int np = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  // np has to be odd for the window to fit: 25 gives half = 12, and 12 + 12 + 1 = 25.
  const int half = (np - 1) / 2;
  ZELVec<double> c(np);
  for (auto _ : state) {
    ZEL::savgol(c, np, half, half, ld, m);
    benchmark::DoNotOptimize(c.data());
    // Makes the compiler treat the weights written through the pointer as read, so the stores
    // remain in each iteration.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_savgol(benchmark::State& state) {
  RunSavgol(state, 0);
}
BENCHMARK(BM_savgol)->Args({5, 2})->Args({25, 4})->Args({101, 6});

void BM_savgol_derivative(benchmark::State& state) {
  RunSavgol(state, 1);
}
BENCHMARK(BM_savgol_derivative)->Args({25, 4});

}  // namespace
