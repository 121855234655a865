// Fits of the catalog's models with every statistic: a Gaussian peak and a five-parameter
// logistic (Richards) at 21 and 1000 points, and GSL's multifit_nlinear on the same data from the
// same start (one reused workspace, analytic Jacobian, the Cholesky solver), at xtol 1e-10.
//
// Counters: `dev` is the largest relative difference between GSL's parameters and zel's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bench_data.hpp"
#include "zel/fit/curve_models.hpp"

#ifdef ZEL_HAVE_GSL
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>
#endif

namespace {

using zel::fit::CurveModel;

struct Curve {
  std::vector<double> x, y;
};

// y0 0.2, A 3, xc 1, w 0.9 over [-4, 6], with the wobble of the other fit workloads.
Curve GaussianData(std::size_t n) {
  Curve c;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = -4.0 + 10.0 * static_cast<double>(i) / static_cast<double>(n - 1);
    const double z = x - 1.0;
    c.x.push_back(x);
    c.y.push_back(0.2 + 3.0 * std::exp(-z * z / (2 * 0.81)) + 0.01 * zel_bench::Wobble(i));
  }
  return c;
}

// A1 1, A2 5, X0 2, p 1.5, s 0.6 over a log grid of [0.05, 50].
Curve RichardsData(std::size_t n) {
  Curve c;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 0.05 * std::pow(1000.0, static_cast<double>(i) / static_cast<double>(n - 1));
    c.x.push_back(x);
    c.y.push_back(5 + (1 - 5) / std::pow(1 + std::pow(x / 2, 1.5), 0.6) + zel_bench::Wobble(i));
  }
  return c;
}

Curve Data(CurveModel model, std::size_t n) {
  return model == CurveModel::gaussian ? GaussianData(n) : RichardsData(n);
}

// zel's automatic start after one step, as the curve_fit peer rows take it.
std::vector<double> Start(CurveModel model, const Curve& c) {
  zel::fit::CurveOptions o;
  o.max_iterations = 1;
  return zel::fit::fit(model, c.x, c.y, o).parameters;
}

void BM_CatalogFit(benchmark::State& state, CurveModel model) {
  const Curve c = Data(model, static_cast<std::size_t>(state.range(0)));
  zel::fit::CurveFitResult r;
  for (auto _ : state) {
    r = zel::fit::fit(model, c.x, c.y);
    benchmark::DoNotOptimize(r.parameters.data());
  }
  state.counters["iterations"] = r.iterations;
  state.counters["evaluations"] = r.evaluations;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_CatalogFit, gaussian, CurveModel::gaussian)->Arg(21)->Arg(1000);
BENCHMARK_CAPTURE(BM_CatalogFit, richards, CurveModel::richards)->Arg(21)->Arg(1000);

#ifdef ZEL_HAVE_GSL

// Residuals f_i = model(x_i) - y_i and their Jacobian, for GSL.
int GaussianF(const gsl_vector* p, void* data, gsl_vector* f) {
  const auto* c = static_cast<const Curve*>(data);
  const double y0 = gsl_vector_get(p, 0), A = gsl_vector_get(p, 1);
  const double xc = gsl_vector_get(p, 2), w = gsl_vector_get(p, 3);
  for (std::size_t i = 0; i < f->size; ++i) {
    const double z = (c->x[i] - xc) / w;
    gsl_vector_set(f, i, y0 + A * std::exp(-z * z / 2) - c->y[i]);
  }
  return GSL_SUCCESS;
}

int GaussianDf(const gsl_vector* p, void* data, gsl_matrix* J) {
  const auto* c = static_cast<const Curve*>(data);
  const double A = gsl_vector_get(p, 1);
  const double xc = gsl_vector_get(p, 2), w = gsl_vector_get(p, 3);
  for (std::size_t i = 0; i < J->size1; ++i) {
    const double z = (c->x[i] - xc) / w;
    const double e = std::exp(-z * z / 2);
    gsl_matrix_set(J, i, 0, 1.0);
    gsl_matrix_set(J, i, 1, e);
    gsl_matrix_set(J, i, 2, A * e * z / w);
    gsl_matrix_set(J, i, 3, A * e * z * z / w);
  }
  return GSL_SUCCESS;
}

// f = A2 + (A1 - A2) u^-s, u = 1 + t, t = (x / X0)^p.
int RichardsF(const gsl_vector* p, void* data, gsl_vector* f) {
  const auto* c = static_cast<const Curve*>(data);
  const double A1 = gsl_vector_get(p, 0), A2 = gsl_vector_get(p, 1);
  const double X0 = gsl_vector_get(p, 2), q = gsl_vector_get(p, 3), s = gsl_vector_get(p, 4);
  for (std::size_t i = 0; i < f->size; ++i) {
    const double u = 1 + std::pow(c->x[i] / X0, q);
    gsl_vector_set(f, i, A2 + (A1 - A2) * std::pow(u, -s) - c->y[i]);
  }
  return GSL_SUCCESS;
}

int RichardsDf(const gsl_vector* p, void* data, gsl_matrix* J) {
  const auto* c = static_cast<const Curve*>(data);
  const double A1 = gsl_vector_get(p, 0), A2 = gsl_vector_get(p, 1);
  const double X0 = gsl_vector_get(p, 2), q = gsl_vector_get(p, 3), s = gsl_vector_get(p, 4);
  for (std::size_t i = 0; i < J->size1; ++i) {
    const double l = std::log(c->x[i] / X0);
    const double t = std::exp(q * l);
    const double u = 1 + t;
    const double v = std::pow(u, -s);
    const double dfdu = -(A1 - A2) * s * v / u;
    gsl_matrix_set(J, i, 0, v);
    gsl_matrix_set(J, i, 1, 1 - v);
    gsl_matrix_set(J, i, 2, dfdu * (-q * t / X0));
    gsl_matrix_set(J, i, 3, dfdu * t * l);
    gsl_matrix_set(J, i, 4, -(A1 - A2) * v * std::log(u));
  }
  return GSL_SUCCESS;
}

// One complete GSL fit a round from zel's start: the driver, the covariance and chi^2.
void BM_GSL_catalog(benchmark::State& state, CurveModel model) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Curve c = Data(model, n);
  const std::vector<double> p0 = Start(model, c);
  const std::size_t np = p0.size();
  gsl_set_error_handler_off();
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  params.solver = gsl_multifit_nlinear_solver_cholesky;
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = model == CurveModel::gaussian ? GaussianF : RichardsF;
  fdf.df = model == CurveModel::gaussian ? GaussianDf : RichardsDf;
  fdf.n = n;
  fdf.p = np;
  fdf.params = &c;
  gsl_multifit_nlinear_workspace* w =
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, np);
  gsl_matrix* covar = gsl_matrix_alloc(np, np);
  double chisq = 0;
  for (auto _ : state) {
    gsl_vector_const_view x0 = gsl_vector_const_view_array(p0.data(), np);
    gsl_multifit_nlinear_init(&x0.vector, &fdf, w);
    int info = 0;
    gsl_multifit_nlinear_driver(200, 1e-10, 1e-10, 0.0, nullptr, nullptr, &info, w);
    gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(w), 0.0, covar);
    const gsl_vector* r = gsl_multifit_nlinear_residual(w);
    chisq = 0;
    for (std::size_t i = 0; i < n; ++i)
      chisq += r->data[i] * r->data[i];
    benchmark::DoNotOptimize(chisq);
  }
  const gsl_vector* p = gsl_multifit_nlinear_position(w);
  const auto z = zel::fit::fit(model, c.x, c.y);
  double dev = 0;
  for (std::size_t k = 0; k < np; ++k)
    dev = std::max(dev, std::fabs(p->data[k] - z.parameters[k]) / std::fabs(z.parameters[k]));
  state.counters["dev"] = dev;
  state.counters["iterations"] = static_cast<double>(gsl_multifit_nlinear_niter(w));
  gsl_matrix_free(covar);
  gsl_multifit_nlinear_free(w);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_GSL_catalog, gaussian, CurveModel::gaussian)->Arg(21)->Arg(1000);
BENCHMARK_CAPTURE(BM_GSL_catalog, richards, CurveModel::richards)->Arg(21)->Arg(1000);

#endif  // ZEL_HAVE_GSL

}  // namespace
