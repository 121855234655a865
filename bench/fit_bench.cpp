#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "zel/api/zel_fit_net.hpp"

namespace {

using ZelLibNet::CFitStartParametersNet;
using ZelLibNet::CZelFitNet;
using ZelLibNet::EnFitFunctionNet;

struct FitData {
  std::vector<double> X;
  std::vector<double> Y;
};

// N points of the model, Boltzmann [1, 5, 10, 2] over [0, 20] or logistic [1, 5, 10, 4] over
// [1, 21], with a small deterministic wobble.
FitData MakeData(EnFitFunctionNet FF, int N) {
  FitData d;
  if (FF == EnFitFunctionNet::boltzmann) {
    d.X = CZelFitNet::GetEqualyDistributedSamplePoints(0, 20, N - 1, false);
    d.Y = CZelFitNet::GetBoltzmannCurve(d.X, {1, 5, 10, 2});
  } else {
    d.X = CZelFitNet::GetEqualyDistributedSamplePoints(1, 21, N - 1, false);
    d.Y = CZelFitNet::GetLogisticCurve(d.X, {1, 5, 10, 4});
  }
  for (std::size_t i = 0; i < d.Y.size(); ++i)
    d.Y[i] += 0.002 * std::sin(0.7 * static_cast<double>(i));
  return d;
}

CFitStartParametersNet Settings() {
  CFitStartParametersNet s;
  s.NumStartEndAverage = 2;
  s.FitWidthFraction = 10;
  s.AutoCalcSlope = false;
  return s;
}

// One complete fit per iteration; items are data points.
void RunFits(benchmark::State& state, EnFitFunctionNet FF, const FitData& data) {
  const CFitStartParametersNet settings = Settings();
  for (auto _ : state) {
    std::vector<double> p;
    double chisq = 0;
    const bool converged = CZelFitNet::FitIOCurve(data.X, data.Y, FF, settings, p, chisq, 50);
    benchmark::DoNotOptimize(p.data());
    benchmark::DoNotOptimize(chisq);
    if (!converged) {
      state.SkipWithError("fit did not converge");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(data.X.size()));
}

void BM_FitIOCurve(benchmark::State& state, EnFitFunctionNet FF) {
  const FitData data = MakeData(FF, static_cast<int>(state.range(0)));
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

// The 1000-point Boltzmann fit on every thread at once: fits share nothing but the input, so
// the throughput grows with the threads.
void BM_FitIOCurve_Threads(benchmark::State& state) {
  static const FitData data = MakeData(EnFitFunctionNet::boltzmann, 1000);
  RunFits(state, EnFitFunctionNet::boltzmann, data);
}
BENCHMARK(BM_FitIOCurve_Threads)
    ->ThreadRange(1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime();

}  // namespace
