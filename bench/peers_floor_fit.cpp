// One Levenberg-Marquardt step of the sigmoid fits against its floor: a single fused pass that
// evaluates the model with its four derivatives at every point and accumulates chi-square, the
// gradient and the lower triangle of the curvature, with nothing else in the loop.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "bench_data.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/fit_io_curve.hpp"
#include "zel/fit/internal/sigmoid_kernels.hpp"
#include "zel/fit/internal/typed_step.hpp"
#include "zel/fit/levenberg_marquardt.hpp"

namespace {

constexpr double kSigma = 0.1;

zel_bench::SigmoidData Data(EnFitFunction FF, std::size_t n) {
  return FF == EnFitFunction::boltzmann ? zel_bench::BoltzmannData(n) : zel_bench::LogisticData(n);
}

// The fitted parameters of the zel case, where the timed steps start.
std::vector<double> Fitted(EnFitFunction FF, const zel_bench::SigmoidData& d) {
  CFitStartParameters settings;
  settings.NumStartEndAverage = 2;
  settings.FitWidthFraction = 10;
  std::vector<double> p;
  double chisq = 0;
  FitIOCurve(d.x, d.y, FF, &settings, p, chisq, 50);
  return p;
}

// One damped step (lambda = 0.001) from the fitted parameters per iteration, the step FitIOCurve
// takes for the model's type.
void BM_LevenbergMarquardtStep(benchmark::State& state, EnFitFunction FF) {
  const auto d = Data(FF, static_cast<std::size_t>(state.range(0)));
  const std::vector<double> p = Fitted(FF, d);
  const int n = static_cast<int>(d.x.size());
  ZELVec<double> x(n), y(n), sigma(n), params(4);
  ZELVec<bool> mask(4);
  for (int i = 0; i < n; ++i) {
    x[i] = d.x[static_cast<std::size_t>(i)];
    y[i] = d.y[static_cast<std::size_t>(i)];
    sigma[i] = kSigma;
  }
  for (int l = 0; l < 4; ++l) {
    params[l] = p[static_cast<std::size_t>(l)];
    mask[l] = true;
  }
  ZELMat<double> covariance(4, 4), curvature(4, 4);
  LmWorkspace workspace(4);
  const auto step = FF == EnFitFunction::boltzmann
                        ? &zel::fit::detail::typed_step<zel::fit::detail::BoltzmannKernel>
                        : &zel::fit::detail::typed_step<zel::fit::detail::LogisticKernel>;
  double chisq = 0;
  double lambda = -1;
  step(x, y, sigma, params, mask, covariance, curvature, chisq, lambda, workspace);
  for (auto _ : state) {
    for (int l = 0; l < 4; ++l)
      params[l] = p[static_cast<std::size_t>(l)];
    lambda = 0.001;
    step(x, y, sigma, params, mask, covariance, curvature, chisq, lambda, workspace);
    benchmark::DoNotOptimize(chisq);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct Sums {
  double c[4][4] = {};
  double g[4] = {};
  double chi = 0;
};

inline void Accumulate(Sums& s, const double (&dv)[4], double w, double dy) {
  for (int l = 0; l < 4; ++l) {
    const double wt = dv[l] * w;
    for (int m = 0; m <= l; ++m)
      s.c[l][m] = wt * dv[m] + s.c[l][m];
    s.g[l] = wt * dy + s.g[l];
  }
  s.chi = dy * dy * w + s.chi;
}

void FusedPasses(benchmark::State& state, EnFitFunction FF, const zel_bench::SigmoidData& d,
                 const std::vector<double>& p) {
  const std::vector<double> sigma(d.x.size(), kSigma);
  const double A1 = p[0], A2 = p[1], X0 = p[2], s3 = p[3];
  for (auto _ : state) {
    Sums s;
    for (std::size_t i = 0; i < d.x.size(); ++i) {
      double ymod;
      double dv[4];
      if (FF == EnFitFunction::boltzmann) {
        const double dd = d.x[i] - X0;
        const double e = std::exp(-(dd / s3));
        const double f = e + 1;
        ymod = (A2 - A1) / f + A1;
        dv[0] = 1 - 1 / f;
        dv[1] = 1 / f;
        dv[2] = -((A2 - A1) * e / (f * f * s3));
        dv[3] = -((A2 - A1) * e * dd / (f * f * s3 * s3));
      } else {
        const double u = d.x[i] / X0;
        const double e = std::pow(u, s3);
        const double f = e + 1;
        ymod = (A1 - A2) / f + A2;
        dv[0] = 1 / f;
        dv[1] = e / f;
        dv[2] = (A1 - A2) * s3 * e / (f * X0 * f);
        dv[3] = std::log(u) * ((A2 - A1) * e) / (f * f);
      }
      Accumulate(s, dv, 1 / (sigma[i] * sigma[i]), d.y[i] - ymod);
    }
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.x.size()));
}

void BM_Floor_FusedPass(benchmark::State& state, EnFitFunction FF) {
  const auto d = Data(FF, static_cast<std::size_t>(state.range(0)));
  FusedPasses(state, FF, d, Fitted(FF, d));
}

// The scaling ceiling of the machine for the threaded fits: the 1000-point Boltzmann pass, which
// neither allocates nor shares anything, on every thread at once.
void BM_Floor_FusedPass_Threads(benchmark::State& state) {
  static const auto d = Data(EnFitFunction::boltzmann, 1000);
  static const std::vector<double> p = Fitted(EnFitFunction::boltzmann, d);
  FusedPasses(state, EnFitFunction::boltzmann, d, p);
}
BENCHMARK(BM_Floor_FusedPass_Threads)
    ->ThreadRange(1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime();

BENCHMARK_CAPTURE(BM_LevenbergMarquardtStep, boltzmann, EnFitFunction::boltzmann)
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_LevenbergMarquardtStep, logistic, EnFitFunction::logistic)
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_Floor_FusedPass, boltzmann, EnFitFunction::boltzmann)
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_Floor_FusedPass, logistic, EnFitFunction::logistic)
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);

}  // namespace
