/*
 * Times the filter design step alone, with no samples filtered: each registered case fixes one set
 * of mkfilter arguments, and one item is one complete design.
 */
#include <benchmark/benchmark.h>

#include "zel/filter/mkfilter.hpp"

namespace {

// One design per iteration through the core designer, into caller arrays of the largest size.
void BM_mkfilter(benchmark::State& state, const char* filtertype, double value,
                 const char* passtype, int order, double alpha1, double alpha2) {
  double x[65];
  double y[65];
  for (auto _ : state) {
    benchmark::DoNotOptimize(mkfilter(filtertype, value, passtype, order, alpha1, alpha2, x, y));
    // Nothing here reads x and y after the call, so the clobber makes the compiler assume their
    // contents are observed and keep the stores into them.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_mkfilter, butterworth_lowpass_8, "Bu", 0.0, "Lp", 8, 0.1, 0.0);
BENCHMARK_CAPTURE(BM_mkfilter, bessel_lowpass_8, "Be", 0.0, "Lp", 8, 0.1, 0.0);
BENCHMARK_CAPTURE(BM_mkfilter, chebyshev_lowpass_8, "Ch", -0.5, "Lp", 8, 0.1, 0.0);
BENCHMARK_CAPTURE(BM_mkfilter, butterworth_bandpass_4, "Bu", 0.0, "Bp", 4, 0.1, 0.2);
BENCHMARK_CAPTURE(BM_mkfilter, resonator_bandpass, "Re", 10.0, "Bp", 0, 0.1, 0.1);

}  // namespace
