// GSL's nonlinear least squares (Levenberg-Marquardt trust region, analytic Jacobian) on the
// sigmoid fit workloads: same points, standard deviation 0.1 per point, the same start values as
// zel's fit driver estimates, and the parameter covariance at the end.
#ifdef ZEL_HAVE_GSL

#include <benchmark/benchmark.h>
#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench_data.hpp"

namespace {

constexpr std::size_t kParameters = 4;
constexpr double kSigma = 0.1;

struct Points {
  const double* x;
  const double* y;
};

// Boltzmann y = A1 + (A2 - A1)/(1 + exp(-(x - X0)/dx)); residuals f_i = y(x_i) - y_i.
int BoltzmannF(const gsl_vector* p, void* data, gsl_vector* f) {
  const auto* d = static_cast<const Points*>(data);
  const double A1 = gsl_vector_get(p, 0), A2 = gsl_vector_get(p, 1);
  const double X0 = gsl_vector_get(p, 2), dx = gsl_vector_get(p, 3);
  for (std::size_t i = 0; i < f->size; ++i) {
    const double e = std::exp(-(d->x[i] - X0) / dx);
    gsl_vector_set(f, i, (A2 - A1) / (1 + e) + A1 - d->y[i]);
  }
  return GSL_SUCCESS;
}

int BoltzmannDf(const gsl_vector* p, void* data, gsl_matrix* J) {
  const auto* d = static_cast<const Points*>(data);
  const double A1 = gsl_vector_get(p, 0), A2 = gsl_vector_get(p, 1);
  const double X0 = gsl_vector_get(p, 2), dx = gsl_vector_get(p, 3);
  for (std::size_t i = 0; i < J->size1; ++i) {
    const double t = d->x[i] - X0;
    const double e = std::exp(-t / dx);
    const double g = 1 / (1 + e);
    const double s = (A2 - A1) * e * g * g / dx;
    gsl_matrix_set(J, i, 0, 1 - g);
    gsl_matrix_set(J, i, 1, g);
    gsl_matrix_set(J, i, 2, -s);
    gsl_matrix_set(J, i, 3, -s * t / dx);
  }
  return GSL_SUCCESS;
}

// Logistic y = A2 + (A1 - A2)/(1 + (x/X0)^p).
int LogisticF(const gsl_vector* p, void* data, gsl_vector* f) {
  const auto* d = static_cast<const Points*>(data);
  const double A1 = gsl_vector_get(p, 0), A2 = gsl_vector_get(p, 1);
  const double X0 = gsl_vector_get(p, 2), q = gsl_vector_get(p, 3);
  for (std::size_t i = 0; i < f->size; ++i) {
    const double e = std::pow(d->x[i] / X0, q);
    gsl_vector_set(f, i, (A1 - A2) / (1 + e) + A2 - d->y[i]);
  }
  return GSL_SUCCESS;
}

int LogisticDf(const gsl_vector* p, void* data, gsl_matrix* J) {
  const auto* d = static_cast<const Points*>(data);
  const double A1 = gsl_vector_get(p, 0), A2 = gsl_vector_get(p, 1);
  const double X0 = gsl_vector_get(p, 2), q = gsl_vector_get(p, 3);
  for (std::size_t i = 0; i < J->size1; ++i) {
    const double u = d->x[i] / X0;
    const double e = std::pow(u, q);
    const double g = 1 / (1 + e);
    gsl_matrix_set(J, i, 0, g);
    gsl_matrix_set(J, i, 1, e * g);
    gsl_matrix_set(J, i, 2, (A1 - A2) * q * e * g * g / X0);
    gsl_matrix_set(J, i, 3, -(A1 - A2) * std::log(u) * e * g * g);
  }
  return GSL_SUCCESS;
}

// Start values of zel's driver with the settings of the zel case (2 points averaged at each end,
// width fraction 10): plateaus from the first and last two points, centre X[N/2], width
// (X[N-1] - X[0])/10.
std::vector<double> BoltzmannStart(const zel_bench::SigmoidData& d) {
  const std::size_t n = d.x.size();
  const double A1 = (d.y[0] + d.y[1]) / 2;
  const double A2 = (d.y[n - 1] + d.y[n - 2]) / 2;
  return {A1, A2, d.x[n / 2], (d.x[n - 1] - d.x[0]) / 10};
}

// Logistic start values of zel's driver without caller values: [Y[0], Y[N-1], X[N/2], 2].
std::vector<double> LogisticStart(const zel_bench::SigmoidData& d) {
  const std::size_t n = d.x.size();
  return {d.y[0], d.y[n - 1], d.x[n / 2], 2.0};
}

using StartFunction = std::vector<double> (*)(const zel_bench::SigmoidData&);

// One complete fit per iteration: workspace, start values, the driver (xtol = gtol = 1e-8, at
// most 50 iterations as zel's case) and the covariance. Counters: the driver's iterations and the
// final chi^2.
void RunNlinear(benchmark::State& state, const zel_bench::SigmoidData& d,
                int (*f)(const gsl_vector*, void*, gsl_vector*),
                int (*df)(const gsl_vector*, void*, gsl_matrix*), StartFunction start) {
  gsl_set_error_handler_off();
  const std::size_t n = d.x.size();
  Points points{d.x.data(), d.y.data()};
  std::vector<double> weights(n, 1 / (kSigma * kSigma));
  gsl_vector_view wv = gsl_vector_view_array(weights.data(), n);
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = f;
  fdf.df = df;
  fdf.fvv = nullptr;
  fdf.n = n;
  fdf.p = kParameters;
  fdf.params = &points;
  std::size_t iterations = 0;
  double chisq = 0;
  for (auto _ : state) {
    const gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    gsl_multifit_nlinear_workspace* w =
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, kParameters);
    gsl_matrix* covar = gsl_matrix_alloc(kParameters, kParameters);
    std::vector<double> p0 = start(d);
    gsl_vector_view x0 = gsl_vector_view_array(p0.data(), kParameters);
    gsl_multifit_nlinear_winit(&x0.vector, &wv.vector, &fdf, w);
    int info = 0;
    gsl_multifit_nlinear_driver(50, 1e-8, 1e-8, 0.0, nullptr, nullptr, &info, w);
    gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(w), 0.0, covar);
    const gsl_vector* r = gsl_multifit_nlinear_residual(w);
    gsl_blas_ddot(r, r, &chisq);
    benchmark::DoNotOptimize(gsl_multifit_nlinear_position(w)->data);
    iterations = gsl_multifit_nlinear_niter(w);
    gsl_matrix_free(covar);
    gsl_multifit_nlinear_free(w);
  }
  state.counters["iterations"] = static_cast<double>(iterations);
  state.counters["chisq"] = chisq;
  state.SetItemsProcessed(state.iterations());
}

void BM_GSL_multifit_nlinear_boltzmann(benchmark::State& state) {
  const auto d = zel_bench::BoltzmannData(static_cast<std::size_t>(state.range(0)));
  RunNlinear(state, d, BoltzmannF, BoltzmannDf, BoltzmannStart);
}
BENCHMARK(BM_GSL_multifit_nlinear_boltzmann)
    ->Name("BM_GSL_multifit_nlinear/boltzmann")
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);

void BM_GSL_multifit_nlinear_logistic(benchmark::State& state) {
  const auto d = zel_bench::LogisticData(static_cast<std::size_t>(state.range(0)));
  RunNlinear(state, d, LogisticF, LogisticDf, LogisticStart);
}
BENCHMARK(BM_GSL_multifit_nlinear_logistic)
    ->Name("BM_GSL_multifit_nlinear/logistic")
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);

}  // namespace

#endif  // ZEL_HAVE_GSL
