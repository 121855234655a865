#pragma once
// GSL's nonlinear least squares on the sigmoid fit workloads, and what it takes to compare fits at
// matched accuracy: zel's fit, a tightly converged optimum, the accuracy of a fit against it and
// the loosest GSL tolerance that reaches a given accuracy. Used by the GSL peer cases of zel_bench
// and by zel_fit_accuracy, which prints the same figures for bench/peers.py.
//
// GSL is called the way its manual recommends for speed: inline accessors (HAVE_INLINE, range
// checks off, set for the whole target), one workspace reused for every fit of a run, an analytic
// Jacobian, and the Cholesky solver of the normal equations. Cholesky was chosen by measurement
// against the default QR solver (the cases BM_GSL_multifit_nlinear_qr/...): it took 0.72x QR's
// time for the Boltzmann fits of 21, 1000 and 100000 points, 0.73-0.75x for the logistic ones and
// 0.71x for the batch of 1000 fits of 50 points (medians of 5 interleaved repetitions, load
// average 5); both took the same number of iterations and reached the same chi^2.
#ifdef ZEL_HAVE_GSL

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bench_data.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/fit/fit_io_curve.hpp"

namespace zel_bench::gsl {

constexpr std::size_t kParameters = 4;
constexpr double kSigma = 0.1;  // zel's fit weighs every point with sigma = 0.1

enum class Model { boltzmann, logistic };

struct Points {
  const double* x;
  const double* y;
};

// Boltzmann y = A1 + (A2 - A1)/(1 + exp(-(x - X0)/dx)); residuals f_i = y(x_i) - y_i.
inline int BoltzmannF(const gsl_vector* p, void* data, gsl_vector* f) {
  const auto* d = static_cast<const Points*>(data);
  const double A1 = gsl_vector_get(p, 0), A2 = gsl_vector_get(p, 1);
  const double X0 = gsl_vector_get(p, 2), dx = gsl_vector_get(p, 3);
  for (std::size_t i = 0; i < f->size; ++i) {
    const double e = std::exp(-(d->x[i] - X0) / dx);
    gsl_vector_set(f, i, (A2 - A1) / (1 + e) + A1 - d->y[i]);
  }
  return GSL_SUCCESS;
}

inline int BoltzmannDf(const gsl_vector* p, void* data, gsl_matrix* J) {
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
inline int LogisticF(const gsl_vector* p, void* data, gsl_vector* f) {
  const auto* d = static_cast<const Points*>(data);
  const double A1 = gsl_vector_get(p, 0), A2 = gsl_vector_get(p, 1);
  const double X0 = gsl_vector_get(p, 2), q = gsl_vector_get(p, 3);
  for (std::size_t i = 0; i < f->size; ++i) {
    const double e = std::pow(d->x[i] / X0, q);
    gsl_vector_set(f, i, (A1 - A2) / (1 + e) + A2 - d->y[i]);
  }
  return GSL_SUCCESS;
}

inline int LogisticDf(const gsl_vector* p, void* data, gsl_matrix* J) {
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

// Start values of zel's driver with the settings of the zel case. Boltzmann (2 points averaged at
// each end, width fraction 10): plateaus from the first and last two points, centre X[N/2], width
// (X[N-1] - X[0])/10. Logistic: [Y[0], Y[N-1], X[N/2], 2].
inline std::vector<double> Start(Model model, const SigmoidData& d) {
  const std::size_t n = d.x.size();
  if (model == Model::boltzmann)
    return {(d.y[0] + d.y[1]) / 2, (d.y[n - 1] + d.y[n - 2]) / 2, d.x[n / 2],
            (d.x[n - 1] - d.x[0]) / 10};
  return {d.y[0], d.y[n - 1], d.x[n / 2], 2.0};
}

// Start values of the modern fit (zel::fit::fit_boltzmann and fit_logistic without p0): the
// driver's automatic ones without settings, Boltzmann plateaus from the first and last N/3 points
// and width (X[N-1] - X[0])/3.
inline std::vector<double> ModernStart(Model model, const SigmoidData& d) {
  std::vector<double> p;
  double chisq = 0;
  zel::fit::FitIOCurve(d.x, d.y,
                       model == Model::boltzmann ? zel::fit::EnFitFunction::boltzmann
                                                 : zel::fit::EnFitFunction::logistic,
                       nullptr, p, chisq, 0);
  return p;
}

// When the driver stops: at most max_iterations steps, and GSL's tests |dx_i| <= xtol (|x_i| +
// xtol), ||g||_inf <= gtol max(1, ||f||^2/2) and the relative change of ||f|| below ftol.
struct Stop {
  double xtol = 1e-8;
  double gtol = 1e-8;
  double ftol = 0.0;
  std::size_t max_iterations = 50;
};

struct FitResult {
  std::vector<double> p;
  double chisq = 0;
  std::size_t iterations = 0;
  std::size_t f_evaluations = 0;  // residual and Jacobian evaluations, counted by GSL since init
  std::size_t J_evaluations = 0;
  int status = 0;
};

// A trust-region Levenberg-Marquardt solver for fits of n points, its workspace and covariance
// matrix allocated once and reused by every Fit. Weighted: every point with sigma = kSigma, as
// zel's compatibility fit; unweighted, as the modern fit without sigma.
class Fitter {
 public:
  Fitter(Model model, std::size_t n,
         const gsl_multifit_nlinear_solver* solver = gsl_multifit_nlinear_solver_cholesky,
         bool weighted = true)
      : weights_(weighted ? n : 0, 1 / (kSigma * kSigma)) {
    gsl_set_error_handler_off();
    gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    params.solver = solver;
    fdf_.f = model == Model::boltzmann ? BoltzmannF : LogisticF;
    fdf_.df = model == Model::boltzmann ? BoltzmannDf : LogisticDf;
    fdf_.fvv = nullptr;
    fdf_.n = n;
    fdf_.p = kParameters;
    fdf_.params = &points_;
    w_ = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, kParameters);
    covar_ = gsl_matrix_alloc(kParameters, kParameters);
  }
  Fitter(const Fitter&) = delete;
  Fitter& operator=(const Fitter&) = delete;
  ~Fitter() {
    gsl_matrix_free(covar_);
    gsl_multifit_nlinear_free(w_);
  }

  // One complete fit from p0: the driver, then the parameter covariance (J^T W J)^-1 and chi^2.
  const FitResult& Fit(const SigmoidData& d, const std::vector<double>& p0, const Stop& stop) {
    points_ = {d.x.data(), d.y.data()};
    gsl_vector_const_view x0 = gsl_vector_const_view_array(p0.data(), kParameters);
    if (weights_.empty()) {
      gsl_multifit_nlinear_init(&x0.vector, &fdf_, w_);
    } else {
      gsl_vector_view wv = gsl_vector_view_array(weights_.data(), weights_.size());
      gsl_multifit_nlinear_winit(&x0.vector, &wv.vector, &fdf_, w_);
    }
    int info = 0;
    result_.status = gsl_multifit_nlinear_driver(stop.max_iterations, stop.xtol, stop.gtol,
                                                 stop.ftol, nullptr, nullptr, &info, w_);
    gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(w_), 0.0, covar_);
    const gsl_vector* r = gsl_multifit_nlinear_residual(w_);
    gsl_blas_ddot(r, r, &result_.chisq);
    const gsl_vector* p = gsl_multifit_nlinear_position(w_);
    result_.p.assign(p->data, p->data + kParameters);
    result_.iterations = gsl_multifit_nlinear_niter(w_);
    result_.f_evaluations = fdf_.nevalf;
    result_.J_evaluations = fdf_.nevaldf;
    return result_;
  }

  const FitResult& Fit(Model model, const SigmoidData& d, const Stop& stop) {
    return Fit(d, Start(model, d), stop);
  }

 private:
  std::vector<double> weights_;
  Points points_{nullptr, nullptr};
  gsl_multifit_nlinear_fdf fdf_{};
  gsl_multifit_nlinear_workspace* w_ = nullptr;
  gsl_matrix* covar_ = nullptr;
  FitResult result_;
};

// zel's fit with the settings of the zel case (2 points averaged at each end, width fraction 10,
// at most 50 steps).
inline std::vector<double> ZelFit(Model model, const SigmoidData& d) {
  ZelLibNet::CFitStartParametersNet settings;
  settings.NumStartEndAverage = 2;
  settings.FitWidthFraction = 10;
  settings.AutoCalcSlope = false;
  std::vector<double> p;
  double chisq = 0;
  ZelLibNet::CZelFitNet::FitIOCurve(d.x, d.y,
                                    model == Model::boltzmann
                                        ? ZelLibNet::EnFitFunctionNet::boltzmann
                                        : ZelLibNet::EnFitFunctionNet::logistic,
                                    settings, p, chisq, 50);
  return p;
}

// The optimum the accuracies are measured against: GSL run far past any practical tolerance.
inline std::vector<double> Optimum(Model model, const SigmoidData& d) {
  Fitter fitter(model, d.x.size());
  return fitter.Fit(model, d, Stop{1e-15, 1e-15, 0.0, 1000}).p;
}

// Accuracy of a fit: the largest relative distance max_k |p_k - p*_k| / |p*_k| of its parameters
// from the optimum p*.
inline double Error(const std::vector<double>& p, const std::vector<double>& optimum) {
  double worst = 0;
  for (std::size_t k = 0; k < kParameters; ++k)
    worst = std::max(worst, std::fabs(p[k] - optimum[k]) / std::fabs(optimum[k]));
  return worst;
}

// The tolerance ladder xtol = gtol = 10^(-k/4), k = 4 ... 60 (0.1 down to 1e-15), loosest first.
inline std::vector<double> ToleranceLadder() {
  std::vector<double> ladder;
  for (int k = 4; k <= 60; ++k)
    ladder.push_back(std::pow(10.0, -k / 4.0));
  return ladder;
}

// The accuracy of a set of fits: the median of their errors (a batch's typical fit; a few fits
// that one method leaves far from the optimum would otherwise set the tolerance for all), and the
// worst error.
struct SetError {
  double median = 0;
  double worst = 0;
};

inline SetError Summarise(std::vector<double> errors) {
  std::sort(errors.begin(), errors.end());
  const std::size_t n = errors.size();
  const double median = n % 2 ? errors[n / 2] : (errors[n / 2 - 1] + errors[n / 2]) / 2;
  return {median, errors.back()};
}

// Errors below this count as converged: tightly converged GSL and SciPy fits of these data
// disagree by up to 2e-10, so a smaller distance from the optimum says nothing.
constexpr double kConvergedError = 1e-9;

struct Matched {
  bool reached = false;        // whether any rung reached the accuracy
  double tolerance = 0;        // xtol = gtol of the loosest rung that reaches the accuracy
  SetError error;              // the accuracy GSL reached there
  std::size_t iterations = 0;  // its iterations (summed over a batch)
};

// The loosest rung of the ladder at which the median error of the fits of `sets` from `starts`
// by `fitter` is within `target`, or the tightest rung if none is.
inline Matched MatchTolerance(Fitter& fitter, const std::vector<SigmoidData>& sets,
                              const std::vector<std::vector<double>>& starts,
                              const std::vector<std::vector<double>>& optima, double target,
                              std::size_t max_iterations = 50) {
  Matched m;
  for (const double t : ToleranceLadder()) {
    std::vector<double> errors;
    m = Matched{false, t, {}, 0};
    for (std::size_t j = 0; j < sets.size(); ++j) {
      const FitResult& r = fitter.Fit(sets[j], starts[j], Stop{t, t, 0.0, max_iterations});
      errors.push_back(Error(r.p, optima[j]));
      m.iterations += r.iterations;
    }
    m.error = Summarise(errors);
    m.reached = m.error.median <= target;
    if (m.reached) break;
  }
  return m;
}

// The same for the weighted Cholesky fits from the compatibility driver's start values.
inline Matched MatchTolerance(Model model, const std::vector<SigmoidData>& sets,
                              const std::vector<std::vector<double>>& optima, double target) {
  Fitter fitter(model, sets.front().x.size());
  std::vector<std::vector<double>> starts;
  for (const auto& d : sets)
    starts.push_back(Start(model, d));
  return MatchTolerance(fitter, sets, starts, optima, target);
}

// The accuracy zel's fits reach on `sets`, the accuracy the peers are asked for (zel's median
// error, or kConvergedError where zel comes closer than that) and the GSL tolerance that gives it.
struct Accuracy {
  std::vector<std::vector<double>> zel, optima;
  SetError zel_error;
  double target = 0;
  Matched gsl;
};

inline Accuracy MeasureAccuracy(Model model, const std::vector<SigmoidData>& sets) {
  Accuracy a;
  std::vector<double> errors;
  for (const auto& d : sets) {
    a.zel.push_back(ZelFit(model, d));
    a.optima.push_back(Optimum(model, d));
    errors.push_back(Error(a.zel.back(), a.optima.back()));
  }
  a.zel_error = Summarise(errors);
  a.target = std::max(a.zel_error.median, kConvergedError);
  a.gsl = MatchTolerance(model, sets, a.optima, a.target);
  return a;
}

}  // namespace zel_bench::gsl

#endif  // ZEL_HAVE_GSL
