// GSL on the workloads of the straight-line and special-function cases.
#ifdef ZEL_HAVE_GSL

#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_fit.h>
#include <gsl/gsl_sf_gamma.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench_data.hpp"

namespace {

struct LineResult {
  double c0, c1, cov00, cov01, cov11, sumsq;
};

// Ordinate, slope, their covariance and standard errors, and the residual sum of squares.
void BM_GSL_fit_linear(benchmark::State& state) {
  const auto d = zel_bench::MakeLine(static_cast<std::size_t>(state.range(0)));
  LineResult r{};
  for (auto _ : state) {
    gsl_fit_linear(d.x.data(), 1, d.y.data(), 1, d.x.size(), &r.c0, &r.c1, &r.cov00, &r.cov01,
                   &r.cov11, &r.sumsq);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(std::sqrt(r.cov00) + std::sqrt(r.cov11));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GSL_fit_linear)->Arg(1000)->Arg(1000000);

// The caller holds a standard deviation per point, as zel's weighted fit takes it; GSL takes the
// weights 1/sigma^2, formed here on every call into a buffer allocated once.
void BM_GSL_fit_wlinear(benchmark::State& state) {
  const auto d = zel_bench::MakeLine(static_cast<std::size_t>(state.range(0)));
  std::vector<double> wt(d.w.size());
  LineResult r{};
  for (auto _ : state) {
    for (std::size_t i = 0; i < wt.size(); ++i)
      wt[i] = 1 / (d.w[i] * d.w[i]);
    gsl_fit_wlinear(d.x.data(), 1, wt.data(), 1, d.y.data(), 1, d.x.size(), &r.c0, &r.c1, &r.cov00,
                    &r.cov01, &r.cov11, &r.sumsq);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(std::sqrt(r.cov00) + std::sqrt(r.cov11));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GSL_fit_wlinear)->Arg(1000)->Arg(1000000);

// The unweighted line fit as GSL's weighted one with unit weights, formed once.
void BM_GSL_fit_wlinear_unit(benchmark::State& state) {
  const auto d = zel_bench::MakeLine(static_cast<std::size_t>(state.range(0)));
  const std::vector<double> wt(d.x.size(), 1.0);
  LineResult r{};
  for (auto _ : state) {
    gsl_fit_wlinear(d.x.data(), 1, wt.data(), 1, d.y.data(), 1, d.x.size(), &r.c0, &r.c1, &r.cov00,
                    &r.cov01, &r.cov11, &r.sumsq);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(std::sqrt(r.cov00) + std::sqrt(r.cov11));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GSL_fit_wlinear_unit)->Arg(1000)->Arg(1000000);

void BM_GSL_sf_gamma_inc_Q(benchmark::State& state) {
  gsl_set_error_handler_off();
  const auto args = zel_bench::GammqArguments();
  for (auto _ : state) {
    for (const auto& [a, x] : args)
      benchmark::DoNotOptimize(gsl_sf_gamma_inc_Q(a, x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_GSL_sf_gamma_inc_Q);

void BM_GSL_sf_beta_inc(benchmark::State& state) {
  gsl_set_error_handler_off();
  const auto args = zel_bench::BetaiArguments();
  for (auto _ : state) {
    for (const auto& p : args)
      benchmark::DoNotOptimize(gsl_sf_beta_inc(p.a, p.b, p.x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_GSL_sf_beta_inc);

}  // namespace

#endif  // ZEL_HAVE_GSL
