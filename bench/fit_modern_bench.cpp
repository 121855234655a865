// The modern fitting layer: sigmoid fits with full statistics, the fit alone, many independent
// fits, fit_many on every thread and on one, cosinor and linregress on 10^6 points; and GSL's
// multifit_nlinear at its best on the same sigmoid workloads (one reused workspace, direct
// access to its vectors, the Cholesky or QR solver), converged to the same accuracy.
//
// Counters: `dev` is the largest relative deviation of the parameters from a tightly converged
// optimum (zel with xtol 1e-14), so that rows compared are equally accurate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

#include "bench_data.hpp"
#include "zel/fit/fit_many.hpp"
#include "zel/fit/sigmoid_fit.hpp"
#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"

#ifdef ZEL_HAVE_GSL
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>
#endif

namespace {

using zel::fit::Model;

std::array<double, 4> TightOptimum(const zel_bench::SigmoidData& d) {
  zel::fit::FitOptions o;
  o.xtol = 1e-14;
  o.ftol = 0;
  o.gtol = 0;
  return zel::fit::fit_boltzmann(d.x, d.y, o).parameters;
}

double Deviation(const double* p, const std::array<double, 4>& ref) {
  double worst = 0;
  for (std::size_t k = 0; k < 4; ++k)
    worst = std::max(worst, std::fabs(p[k] - ref[k]) / std::fabs(ref[k]));
  return worst;
}

// One Boltzmann fit per iteration with every statistic (range: N).
void BM_ModernFit_boltzmann(benchmark::State& state) {
  const auto d = zel_bench::BoltzmannData(static_cast<std::size_t>(state.range(0)));
  zel::fit::FitResult r;
  for (auto _ : state) {
    r = zel::fit::fit_boltzmann(d.x, d.y);
    benchmark::DoNotOptimize(r.parameters.data());
  }
  state.counters["iterations"] = r.iterations;
  state.counters["evaluations"] = r.evaluations;  // passes of model and Jacobian together
  state.counters["dev"] = Deviation(r.parameters.data(), TightOptimum(d));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModernFit_boltzmann)->Name("BM_ModernFit/boltzmann")->Arg(21)->Arg(1000)->Arg(100000);

// The same fit without the statistics (covariance, intervals, residuals, goodness of fit).
void BM_ModernFitAlone_boltzmann(benchmark::State& state) {
  const auto d = zel_bench::BoltzmannData(static_cast<std::size_t>(state.range(0)));
  zel::fit::FitOptions o;
  o.statistics = false;
  for (auto _ : state) {
    const auto r = zel::fit::fit_boltzmann(d.x, d.y, o);
    benchmark::DoNotOptimize(r.parameters.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModernFitAlone_boltzmann)
    ->Name("BM_ModernFitAlone/boltzmann")
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);

// 1000 independent fits of 50 points each, on one thread: the curves differ in centre and width.
std::vector<zel_bench::SigmoidData> ManyCurves(std::size_t count, std::size_t n) {
  std::vector<zel_bench::SigmoidData> curves(count);
  for (std::size_t c = 0; c < count; ++c) {
    const double x0 = 8 + 4.0 * static_cast<double>(c % 101) / 100;
    const double dx = 1.5 + static_cast<double>(c % 13) / 12;
    curves[c].x = zel_bench::EvenGrid(0, 20, n);
    for (std::size_t i = 0; i < n; ++i) {
      const double e = std::exp(-((curves[c].x[i] - x0) / dx));
      curves[c].y.push_back((5.0 - 1.0) / (e + 1) + 1 + zel_bench::Wobble(i + c));
    }
  }
  return curves;
}

void BM_ModernFit1000x50(benchmark::State& state) {
  const auto curves = ManyCurves(1000, 50);
  for (auto _ : state) {
    for (const auto& c : curves) {
      const auto r = zel::fit::fit_boltzmann(c.x, c.y);
      benchmark::DoNotOptimize(r.parameters.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ModernFit1000x50)->Name("BM_ModernFit/1000x50")->Unit(benchmark::kMillisecond);

// fit_many over 10^5 curves of 21 points on range(0) threads (0: every thread).
void BM_ModernFitMany(benchmark::State& state) {
  constexpr std::size_t kRows = 100000;
  constexpr std::size_t kCols = 21;
  const auto x = zel_bench::EvenGrid(0, 20, kCols);
  std::vector<double> Y;
  Y.reserve(kRows * kCols);
  for (std::size_t r = 0; r < kRows; ++r) {
    const double x0 = 8 + 4.0 * static_cast<double>(r % 101) / 100;
    for (std::size_t i = 0; i < kCols; ++i) {
      const double e = std::exp(-((x[i] - x0) / 2));
      Y.push_back((5.0 - 1.0) / (e + 1) + 1 + zel_bench::Wobble(i + r));
    }
  }
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const auto all = zel::fit::fit_many(Model::boltzmann, x, Y, kRows, kCols, {},
                                        {.threads = threads, .progress = {}, .cancel = nullptr});
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["threads"] = threads != 0 ? threads : std::thread::hardware_concurrency();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_ModernFitMany)
    ->Name("BM_ModernFitMany/100000x21")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Cosinor with one harmonic of period 24 over 10^6 points.
void BM_Cosinor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<double> t(n);
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) {
    t[i] = 0.01 * static_cast<double>(i);
    y[i] = 10 + 3 * std::cos(2 * M_PI * t[i] / 24 - 0.7) +
           0.5 * std::sin(1.3 * static_cast<double>(i));
  }
  for (auto _ : state) {
    const auto r = zel::stats::cosinor(t, y, 24.0);
    benchmark::DoNotOptimize(r.coefficients.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Cosinor)->Name("BM_Cosinor/harmonics1")->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Linregress(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<double> x(n);
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<double>(i) / 100;
    y[i] = 1 + 2 * x[i] + 0.5 * std::sin(0.7 * static_cast<double>(i));
  }
  for (auto _ : state) {
    const auto r = zel::stats::linregress(x, y);
    benchmark::DoNotOptimize(r.slope);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Linregress)->Name("BM_Linregress")->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef ZEL_HAVE_GSL

struct Points {
  const double* x;
  const double* y;
};

// Residuals f_i = model(x_i) - y_i and the Jacobian, written through the data pointers.
int BoltzmannF(const gsl_vector* p, void* data, gsl_vector* f) {
  const auto* d = static_cast<const Points*>(data);
  const double* a = p->data;
  double* out = f->data;
  for (std::size_t i = 0; i < f->size; ++i) {
    const double e = std::exp(-(d->x[i] - a[2]) / a[3]);
    out[i * f->stride] = (a[1] - a[0]) / (1 + e) + a[0] - d->y[i];
  }
  return GSL_SUCCESS;
}

int BoltzmannDf(const gsl_vector* p, void* data, gsl_matrix* J) {
  const auto* d = static_cast<const Points*>(data);
  const double* a = p->data;
  for (std::size_t i = 0; i < J->size1; ++i) {
    const double t = d->x[i] - a[2];
    const double e = std::exp(-t / a[3]);
    const double g = 1 / (1 + e);
    const double s = (a[1] - a[0]) * e * g * g / a[3];
    double* row = J->data + i * J->tda;
    row[0] = 1 - g;
    row[1] = g;
    row[2] = -s;
    row[3] = -s * t / a[3];
  }
  return GSL_SUCCESS;
}

// zel's automatic Boltzmann start: plateaus from the first and last N/3 points, X[N/2], range/3.
std::array<double, 4> Start(const zel_bench::SigmoidData& d) {
  const std::size_t n = d.x.size();
  const std::size_t k = n / 3;
  double a1 = 0;
  double a2 = 0;
  for (std::size_t i = 0; i < k; ++i) {
    a1 += d.y[i] / static_cast<double>(k);
    a2 += d.y[n - 1 - i] / static_cast<double>(k);
  }
  return {a1, a2, d.x[n / 2], (d.x[n - 1] - d.x[0]) / 3};
}

// One fit per iteration in one workspace allocated outside the loop: init, driver to xtol 1e-10,
// covariance. range(0): N, range(1): 0 Cholesky, 1 QR.
void BM_GSL_best(benchmark::State& state) {
  gsl_set_error_handler_off();
  const auto d = zel_bench::BoltzmannData(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = d.x.size();
  Points points{d.x.data(), d.y.data()};
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = BoltzmannF;
  fdf.df = BoltzmannDf;
  fdf.fvv = nullptr;
  fdf.n = n;
  fdf.p = 4;
  fdf.params = &points;
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  params.solver =
      state.range(1) == 0 ? gsl_multifit_nlinear_solver_cholesky : gsl_multifit_nlinear_solver_qr;
  gsl_multifit_nlinear_workspace* w =
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, 4);
  gsl_matrix* covar = gsl_matrix_alloc(4, 4);
  std::array<double, 4> p{};
  std::size_t iterations = 0;
  std::size_t evaluationsF = 0;
  std::size_t evaluationsJ = 0;
  for (auto _ : state) {
    std::array<double, 4> p0 = Start(d);
    gsl_vector_view x0 = gsl_vector_view_array(p0.data(), 4);
    gsl_multifit_nlinear_init(&x0.vector, &fdf, w);
    int info = 0;
    gsl_multifit_nlinear_driver(200, 1e-10, 0.0, 0.0, nullptr, nullptr, &info, w);
    gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(w), 0.0, covar);
    const gsl_vector* pos = gsl_multifit_nlinear_position(w);
    for (std::size_t k = 0; k < 4; ++k)
      p[k] = pos->data[k];
    benchmark::DoNotOptimize(p.data());
    iterations = gsl_multifit_nlinear_niter(w);
    evaluationsF = fdf.nevalf;  // counted by GSL since init
    evaluationsJ = fdf.nevaldf;
  }
  gsl_matrix_free(covar);
  gsl_multifit_nlinear_free(w);
  state.counters["iterations"] = static_cast<double>(iterations);
  state.counters["f_evaluations"] = static_cast<double>(evaluationsF);
  state.counters["J_evaluations"] = static_cast<double>(evaluationsJ);
  state.counters["dev"] = Deviation(p.data(), TightOptimum(d));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GSL_best)
    ->Name("BM_GSL_best/boltzmann")
    ->ArgNames({"n", "qr"})
    ->Args({21, 0})
    ->Args({21, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1});

// 1000 fits of 50 points in one reused workspace, the faster solver (Cholesky).
void BM_GSL_best1000x50(benchmark::State& state) {
  gsl_set_error_handler_off();
  const auto curves = ManyCurves(1000, 50);
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  params.solver =
      state.range(0) == 0 ? gsl_multifit_nlinear_solver_cholesky : gsl_multifit_nlinear_solver_qr;
  gsl_multifit_nlinear_workspace* w =
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, 50, 4);
  gsl_matrix* covar = gsl_matrix_alloc(4, 4);
  for (auto _ : state) {
    for (const auto& c : curves) {
      Points points{c.x.data(), c.y.data()};
      gsl_multifit_nlinear_fdf fdf{};
      fdf.f = BoltzmannF;
      fdf.df = BoltzmannDf;
      fdf.n = 50;
      fdf.p = 4;
      fdf.params = &points;
      std::array<double, 4> p0 = Start(c);
      gsl_vector_view x0 = gsl_vector_view_array(p0.data(), 4);
      gsl_multifit_nlinear_init(&x0.vector, &fdf, w);
      int info = 0;
      gsl_multifit_nlinear_driver(200, 1e-10, 0.0, 0.0, nullptr, nullptr, &info, w);
      gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(w), 0.0, covar);
      benchmark::DoNotOptimize(gsl_multifit_nlinear_position(w)->data);
    }
  }
  gsl_matrix_free(covar);
  gsl_multifit_nlinear_free(w);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GSL_best1000x50)
    ->Name("BM_GSL_best/1000x50")
    ->ArgNames({"qr"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

#endif  // ZEL_HAVE_GSL

}  // namespace
