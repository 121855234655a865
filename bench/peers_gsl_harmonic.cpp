// GSL on the harmonic-regression and SVD workloads: gsl_multifit_linear over the design matrix
// [1, sin(2 pi i/P), cos(2 pi i/P)] of the sampled signal with the regression report, and GSL's
// singular value decompositions.
#ifdef ZEL_HAVE_GSL

#include <benchmark/benchmark.h>
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_multilarge.h>
#include <gsl/gsl_statistics_double.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench_data.hpp"

namespace {

struct Report {
  double c[3], se[3], t[3], p[3];
  double chisq, tss, r2, adjr2, f, pf, amplitude, phase;
};

// One regression with its report per iteration: the design matrix is built from x, the fit gives
// the coefficients, their covariance sigma^2 (X^T X)^-1 and chi^2; then standard errors, t tests,
// the F test of the two harmonic terms, R^2, amplitude and phase. The matrices and the workspace
// are allocated once and reused by every call, as GSL's manual advises for repeated fits.
void BM_GSL_multifit_linear_report(benchmark::State& state) {
  gsl_set_error_handler_off();
  const int period = zel_bench::kHarmonicPeriod;
  const std::vector<double> y = zel_bench::NoisyHarmonic(static_cast<int>(state.range(0)), period);
  const std::size_t n = y.size();
  const double nu = static_cast<double>(n - 3);
  gsl_matrix* X = gsl_matrix_alloc(n, 3);
  gsl_vector* c = gsl_vector_alloc(3);
  gsl_matrix* cov = gsl_matrix_alloc(3, 3);
  gsl_multifit_linear_workspace* work = gsl_multifit_linear_alloc(n, 3);
  Report r{};
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      const double phase = static_cast<double>(i) * 6.283185307179586 / period;
      gsl_matrix_set(X, i, 0, 1.0);
      gsl_matrix_set(X, i, 1, std::sin(phase));
      gsl_matrix_set(X, i, 2, std::cos(phase));
    }
    gsl_vector_const_view yv = gsl_vector_const_view_array(y.data(), n);
    gsl_multifit_linear(X, &yv.vector, c, cov, &r.chisq, work);
    const double mean = gsl_stats_mean(y.data(), 1, n);
    r.tss = gsl_stats_tss_m(y.data(), 1, n, mean);
    for (std::size_t k = 0; k < 3; ++k) {
      r.c[k] = gsl_vector_get(c, k);
      r.se[k] = std::sqrt(gsl_matrix_get(cov, k, k));
      r.t[k] = r.c[k] / r.se[k];
      r.p[k] = 2 * gsl_cdf_tdist_Q(std::fabs(r.t[k]), nu);
    }
    r.r2 = 1 - r.chisq / r.tss;
    r.adjr2 = r.r2 - (2 / nu) * (1 - r.r2);
    r.f = ((r.tss - r.chisq) / 2) / (r.chisq / nu);
    r.pf = gsl_cdf_fdist_Q(r.f, 2, nu);
    r.amplitude = std::sqrt(r.c[2] * r.c[2] + r.c[1] * r.c[1]);
    r.phase = std::atan(r.c[2] / r.c[1]);
    benchmark::DoNotOptimize(r);
  }
  // The sine coefficient and its standard error, to compare the solvers.
  state.counters["c1"] = r.c[1];
  state.counters["se1"] = r.se[1];
  gsl_multifit_linear_free(work);
  gsl_matrix_free(cov);
  gsl_vector_free(c);
  gsl_matrix_free(X);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GSL_multifit_linear_report)
    ->Arg(1000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);

// The report of the harmonic regression from its fit: coefficients c, covariance cov =
// sigma^2 (X^T X)^-1, chi^2; then standard errors, t tests, the F test of the two harmonic terms,
// R^2, amplitude and phase.
void FillReport(Report& r, const std::vector<double>& y, double nu) {
  const std::size_t n = y.size();
  const double mean = gsl_stats_mean(y.data(), 1, n);
  r.tss = gsl_stats_tss_m(y.data(), 1, n, mean);
  for (std::size_t k = 0; k < 3; ++k) {
    r.t[k] = r.c[k] / r.se[k];
    r.p[k] = 2 * gsl_cdf_tdist_Q(std::fabs(r.t[k]), nu);
  }
  r.r2 = 1 - r.chisq / r.tss;
  r.adjr2 = r.r2 - (2 / nu) * (1 - r.r2);
  r.f = ((r.tss - r.chisq) / 2) / (r.chisq / nu);
  r.pf = gsl_cdf_fdist_Q(r.f, 2, nu);
  r.amplitude = std::sqrt(r.c[2] * r.c[2] + r.c[1] * r.c[1]);
  r.phase = std::atan(r.c[2] / r.c[1]);
}

// The same regression and report through GSL's solver for large systems, which takes the design
// in blocks of rows and never holds all of it: TSQR (a QR factor R updated block by block) or the
// normal equations X^T X c = X^T y. The covariance is sigma^2 (R^T R)^-1, or sigma^2 (X^T X)^-1 by
// a Cholesky inverse. Blocks of kRows rows, one block buffer and one workspace reused.
constexpr std::size_t kRows = 4096;

void RunMultilarge(benchmark::State& state, const gsl_multilarge_linear_type* type) {
  gsl_set_error_handler_off();
  const int period = zel_bench::kHarmonicPeriod;
  const std::vector<double> y = zel_bench::NoisyHarmonic(static_cast<int>(state.range(0)), period);
  const std::size_t n = y.size();
  const double nu = static_cast<double>(n - 3);
  gsl_multilarge_linear_workspace* w = gsl_multilarge_linear_alloc(type, 3);
  gsl_matrix* block = gsl_matrix_alloc(kRows, 3);
  gsl_vector* yblock = gsl_vector_alloc(kRows);
  gsl_vector* c = gsl_vector_alloc(3);
  gsl_matrix* inv = gsl_matrix_alloc(3, 3);
  const bool tsqr = type == gsl_multilarge_linear_tsqr;
  Report r{};
  for (auto _ : state) {
    gsl_multilarge_linear_reset(w);
    for (std::size_t start = 0; start < n; start += kRows) {
      const std::size_t rows = std::min(kRows, n - start);
      gsl_matrix_view X = gsl_matrix_submatrix(block, 0, 0, rows, 3);
      gsl_vector_view yv = gsl_vector_subvector(yblock, 0, rows);
      for (std::size_t i = 0; i < rows; ++i) {
        const double phase = static_cast<double>(start + i) * 6.283185307179586 / period;
        gsl_matrix_set(&X.matrix, i, 0, 1.0);
        gsl_matrix_set(&X.matrix, i, 1, std::sin(phase));
        gsl_matrix_set(&X.matrix, i, 2, std::cos(phase));
        gsl_vector_set(&yv.vector, i, y[start + i]);
      }
      gsl_multilarge_linear_accumulate(&X.matrix, &yv.vector, w);
    }
    double rnorm = 0, snorm = 0;
    gsl_multilarge_linear_solve(0.0, c, &rnorm, &snorm, w);
    r.chisq = rnorm * rnorm;
    const double s2 = r.chisq / nu;
    gsl_matrix_memcpy(inv, gsl_multilarge_linear_matrix_ptr(w));
    if (tsqr) {
      // (R^T R)^-1 = R^-1 R^-T from the upper triangle R.
      gsl_linalg_tri_invert(CblasUpper, CblasNonUnit, inv);
      for (std::size_t k = 0; k < 3; ++k) {
        double sum = 0;
        for (std::size_t j = k; j < 3; ++j)
          sum += gsl_matrix_get(inv, k, j) * gsl_matrix_get(inv, k, j);
        r.se[k] = std::sqrt(s2 * sum);
      }
    } else {
      gsl_linalg_cholesky_decomp1(inv);
      gsl_linalg_cholesky_invert(inv);
      for (std::size_t k = 0; k < 3; ++k)
        r.se[k] = std::sqrt(s2 * gsl_matrix_get(inv, k, k));
    }
    for (std::size_t k = 0; k < 3; ++k)
      r.c[k] = gsl_vector_get(c, k);
    FillReport(r, y, nu);
    benchmark::DoNotOptimize(r);
  }
  // The sine coefficient and its standard error: at 10^6 points both methods agree with
  // gsl_multifit_linear to 4e-12 (relative), and they take 0.27x (normal equations) and 0.34x
  // (TSQR) of its time (medians of 3, load average 7).
  state.counters["c1"] = r.c[1];
  state.counters["se1"] = r.se[1];
  gsl_matrix_free(inv);
  gsl_vector_free(c);
  gsl_vector_free(yblock);
  gsl_matrix_free(block);
  gsl_multilarge_linear_free(w);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GSL_multilarge_tsqr_report(benchmark::State& state) {
  RunMultilarge(state, gsl_multilarge_linear_tsqr);
}
BENCHMARK(BM_GSL_multilarge_tsqr_report)
    ->Arg(1000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);

void BM_GSL_multilarge_normal_report(benchmark::State& state) {
  RunMultilarge(state, gsl_multilarge_linear_normal);
}
BENCHMARK(BM_GSL_multilarge_normal_report)
    ->Arg(1000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);

// SVD A = U S V^T of an m x n matrix by one of GSL's three methods; the copy of A into the
// working matrix is part of each iteration, as the decomposition overwrites it.
enum class SvdMethod { golub_reinsch, modified, jacobi };

void RunSvDecomp(benchmark::State& state, const std::vector<double>& a, std::size_t m,
                 std::size_t n, SvdMethod method) {
  gsl_set_error_handler_off();
  gsl_matrix* A = gsl_matrix_alloc(m, n);
  gsl_matrix* V = gsl_matrix_alloc(n, n);
  gsl_matrix* X = gsl_matrix_alloc(n, n);
  gsl_vector* S = gsl_vector_alloc(n);
  gsl_vector* work = gsl_vector_alloc(n);
  for (auto _ : state) {
    std::memcpy(A->data, a.data(), m * n * sizeof(double));
    switch (method) {
      case SvdMethod::golub_reinsch:
        gsl_linalg_SV_decomp(A, V, S, work);
        break;
      case SvdMethod::modified:
        gsl_linalg_SV_decomp_mod(A, X, V, S, work);
        break;
      case SvdMethod::jacobi:
        gsl_linalg_SV_decomp_jacobi(A, V, S);
        break;
    }
    benchmark::DoNotOptimize(S->data);
    benchmark::ClobberMemory();
  }
  gsl_vector_free(work);
  gsl_vector_free(S);
  gsl_matrix_free(X);
  gsl_matrix_free(V);
  gsl_matrix_free(A);
  state.SetItemsProcessed(state.iterations());
}

// BM_GSL_SV_decomp: Golub-Reinsch; _mod: after a QR decomposition, which GSL's manual calls
// faster for m >> n; _jacobi: one-sided Jacobi orthogonalisation. Measured (medians of 5
// interleaved repetitions, load average 5): for 3 columns Golub-Reinsch is the fastest (_mod 1.5x
// its time at 1000 x 3 and 10^6 x 3, _jacobi 1.6-2x); at 200 x 20 _mod is (0.92x Golub-Reinsch,
// _jacobi 5x). The peer table compares each shape with the fastest.
const bool kRegistered = [] {
  const std::pair<SvdMethod, const char*> methods[] = {
      {SvdMethod::golub_reinsch, "BM_GSL_SV_decomp"},
      {SvdMethod::modified, "BM_GSL_SV_decomp_mod"},
      {SvdMethod::jacobi, "BM_GSL_SV_decomp_jacobi"}};
  const std::pair<std::size_t, std::size_t> shapes[] = {{1000, 3}, {200, 20}, {1000000, 3}};
  for (const auto& [method, prefix] : methods) {
    for (const auto& [m, n] : shapes) {
      auto* b = benchmark::RegisterBenchmark(
          (std::string(prefix) + "/" + std::to_string(m) + "x" + std::to_string(n)).c_str(),
          [m = m, n = n, method = method](benchmark::State& state) {
            RunSvDecomp(state, zel_bench::SvdSource(static_cast<int>(m), static_cast<int>(n)), m, n,
                        method);
          });
      if (m == 1000000) b->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

#endif  // ZEL_HAVE_GSL
