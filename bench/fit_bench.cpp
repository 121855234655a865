#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "bench_data.hpp"
#include "zel/api/zel_fit_net.hpp"

namespace {

using ZelLibNet::CFitStartParametersNet;
using ZelLibNet::CZelFitNet;
using ZelLibNet::EnFitFunctionNet;

// N points of the model, Boltzmann [1, 5, 10, 2] over [0, 20] or logistic [1, 5, 10, 4] over
// [1, 21], with a small deterministic wobble.
zel_bench::SigmoidData MakeData(EnFitFunctionNet FF, int N) {
  const auto n = static_cast<std::size_t>(N);
  return FF == EnFitFunctionNet::boltzmann ? zel_bench::BoltzmannData(n)
                                           : zel_bench::LogisticData(n);
}

CFitStartParametersNet Settings() {
  CFitStartParametersNet s;
  s.NumStartEndAverage = 2;
  s.FitWidthFraction = 10;
  s.AutoCalcSlope = false;
  return s;
}

// One complete fit per iteration; items are data points.
void RunFits(benchmark::State& state, EnFitFunctionNet FF, const zel_bench::SigmoidData& data) {
  const CFitStartParametersNet settings = Settings();
  for (auto _ : state) {
    std::vector<double> p;
    double chisq = 0;
    const bool converged = CZelFitNet::FitIOCurve(data.x, data.y, FF, settings, p, chisq, 50);
    benchmark::DoNotOptimize(p.data());
    benchmark::DoNotOptimize(chisq);
    if (!converged) {
      state.SkipWithError("fit did not converge");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(data.x.size()));
}

void BM_FitIOCurve(benchmark::State& state, EnFitFunctionNet FF) {
  const zel_bench::SigmoidData data = MakeData(FF, static_cast<int>(state.range(0)));
  RunFits(state, FF, data);
}
BENCHMARK_CAPTURE(BM_FitIOCurve, boltzmann, EnFitFunctionNet::boltzmann)
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_FitIOCurve, logistic, EnFitFunctionNet::logistic)
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);

// The batch of independent 50-point Boltzmann fits, one after another; items are fits.
void BM_FitIOCurve_Batch(benchmark::State& state) {
  const std::vector<zel_bench::SigmoidData> batch = zel_bench::BoltzmannBatch();
  const CFitStartParametersNet settings = Settings();
  for (auto _ : state) {
    for (const auto& d : batch) {
      std::vector<double> p;
      double chisq = 0;
      const bool converged =
          CZelFitNet::FitIOCurve(d.x, d.y, EnFitFunctionNet::boltzmann, settings, p, chisq, 50);
      benchmark::DoNotOptimize(p.data());
      if (!converged) {
        state.SkipWithError("fit did not converge");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
}
BENCHMARK(BM_FitIOCurve_Batch)
    ->Name("BM_FitIOCurve_Batch/boltzmann")
    ->Unit(benchmark::kMillisecond);

// The 1000-point Boltzmann fit on every thread at once: fits share nothing but the input, so
// the throughput grows with the threads.
void BM_FitIOCurve_Threads(benchmark::State& state) {
  static const zel_bench::SigmoidData data = MakeData(EnFitFunctionNet::boltzmann, 1000);
  RunFits(state, EnFitFunctionNet::boltzmann, data);
}
BENCHMARK(BM_FitIOCurve_Threads)
    ->ThreadRange(1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime();

}  // namespace
