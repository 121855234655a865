#pragma once
// The fit of validated, compacted points by any model type: start values, the pass there,
// Levenberg-Marquardt, then (with statistics) the covariance, the residuals and the goodness of
// fit. fit(), fit_many() and every model share it, so that each gives the same bits for the same
// points.
//
// Besides evaluate() (fit_pass.hpp) a model type gives
//   std::array<double, P> start(std::span<const double> x, std::span<const double> y) const;
// the automatic start values from points in ascending x (static or not). The options type O has p0
// (optional array of P), lower, upper, ftol, xtol, gtol, max_iterations, confidence_level,
// absolute_sigma and statistics as FitOptions; the result type R the fields of FitResult.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "zel/fit/internal/fit_messages.hpp"
#include "zel/fit/internal/fit_pass.hpp"
#include "zel/fit/internal/fit_statistics.hpp"
#include "zel/fit/internal/lm_minimiser.hpp"
#include "zel/fit/internal/lm_refine.hpp"

namespace zel::fit::internal {

/// Marks r as not fitted: NaN parameters and statistics, the status and message, no counts.
template <class R>
void MarkUnfitted(R& r, FitStatus status, std::string message) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  r.status = status;
  r.message = std::move(message);
  r.parameters.fill(kNaN);
  r.standard_errors.fill(kNaN);
  r.covariance.fill(kNaN);
  r.correlation.fill(kNaN);
  r.ci_lower.fill(kNaN);
  r.ci_upper.fill(kNaN);
  r.chi_square = r.initial_chi_square = r.reduced_chi_square = r.chi_square_pvalue = kNaN;
  r.r_squared = r.adjusted_r_squared = r.aic = r.bic = kNaN;
  r.points = r.free_parameters = r.degrees_of_freedom = 0;
  r.residuals.clear();
  r.iterations = r.evaluations = 0;
}

// The automatic start values of points not in ascending x: of the points stably sorted by x.
// Out of line (as the other rare paths of a fit), so that the code of the usual fit stays
// together in the instruction cache.
template <class M>
[[gnu::noinline]] std::array<double, M::kParameters> UnsortedStartValues(
    const M& model, std::span<const double> x, std::span<const double> y) {
  const std::size_t n = x.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t i, std::size_t j) { return x[i] < x[j]; });
  std::vector<double> xs(n);
  std::vector<double> ys(n);
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = x[order[i]];
    ys[i] = y[order[i]];
  }
  return model.start(xs, ys);
}

// Start values: the caller's p0 as given, or the model's automatic ones from the points in
// ascending x (a stable sort by x when they are not in that order), moved into the bounds.
template <class M, class O>
std::array<double, M::kParameters> StartValues(const M& model, std::span<const double> x,
                                               std::span<const double> y, const O& o) {
  if (o.p0) return *o.p0;
  std::array<double, M::kParameters> a =
      std::is_sorted(x.begin(), x.end()) ? model.start(x, y) : UnsortedStartValues(model, x, y);
  for (std::size_t k = 0; k < M::kParameters; ++k)
    a[k] = std::clamp(a[k], o.lower[k], o.upper[k]);
  return a;
}

// The result for a start at which the model cannot be evaluated: unfitted, with the counts.
template <class R, std::size_t P>
[[gnu::cold, gnu::noinline]] void InvalidStart(R& r, const std::array<double, P>& a, std::size_t n,
                                               int nf) {
  std::string text = "the model cannot be evaluated at the start values [";
  for (std::size_t k = 0; k < P; ++k)
    text += Format(k == 0 ? "%.17g" : ", %.17g", a[k]);
  MarkUnfitted(r, FitStatus::invalid_start, text + "]");
  r.points = n;
  r.free_parameters = static_cast<std::size_t>(nf);
  r.degrees_of_freedom = n - static_cast<std::size_t>(nf);
  r.evaluations = 1;
}

// The fit of the n points (x, y, sigma), all usable, n > free parameters, options checked,
// held[k] true for the parameters held at their start value; fn names the caller in the texts
// of the distributions. Every field of r but the model's identity is set; the storage of r's
// message and residuals is reused. A start at which the model cannot be evaluated gives status
// invalid_start. A singular covariance outranks the stopping reason in the status; the message
// keeps both.
template <class M, class O, class R>
void FitPointsWith(const M& model, const char* fn, std::span<const double> x,
                   std::span<const double> y, std::span<const double> sigma, const O& o,
                   const std::array<bool, M::kParameters>& held, R& r) {
  constexpr std::size_t kP = M::kParameters;
  const std::size_t n = x.size();
  Problem<M> p{model,
               x,
               y,
               sigma,
               {o.lower, o.upper, o.ftol, o.xtol, o.gtol, o.max_iterations},
               {},
               0,
               PickAccumulate<M>(!sigma.empty(), o.statistics)};
  for (std::size_t k = 0; k < kP; ++k)
    if (!held[k]) p.idx[p.nf++] = static_cast<int>(k);

  r.fixed = held;
  r.confidence_level = o.confidence_level;
  r.absolute_sigma = o.absolute_sigma;
  if (!o.statistics) {
    // r may hold an earlier fit: the fields below are the ones a fit without statistics leaves
    // at their defaults (every other field is set on every path).
    r.standard_errors.fill(0);
    r.covariance.fill(0);
    r.correlation.fill(0);
    r.ci_lower.fill(0);
    r.ci_upper.fill(0);
    r.chi_square_pvalue = 0;
    r.r_squared = 0;
    r.adjusted_r_squared = 0;
    r.aic = 0;
    r.bic = 0;
    r.residuals.clear();
  }
  Iterate<kP> s;
  s.a = StartValues(model, x, y, o);
  s.evaluations = 1;
  ResidualStore res(o.statistics, n);
  const bool finiteStart =
      std::all_of(s.a.begin(), s.a.end(), [](double v) { return std::isfinite(v); });
  if (!finiteStart || !p.accumulate(model, x, y, sigma, s.a, p.idx, p.nf, s.cur, res.at())) {
    InvalidStart(r, s.a, n, p.nf);
    return;
  }
  const double initialChiSquare = s.cur.chi2;
  const double sst = o.statistics ? TotalSumOfSquares(y, sigma) : 0.0;
  const int iterations = Minimise(p, s, res);
  NotAMinimum(p, s);
  bool refined = false;
  PrecisePass<kP> precise;
  if constexpr (requires { o.refine; }) {
    if (o.refine && converged(s.status) && s.status != FitStatus::converged_exact &&
        NeedsRefinement(p, s))
      refined = Refine(p, s.a, precise, s.evaluations);
  }

  r.points = n;
  r.free_parameters = static_cast<std::size_t>(p.nf);
  r.degrees_of_freedom = n - static_cast<std::size_t>(p.nf);
  r.initial_chi_square = initialChiSquare;
  r.iterations = iterations;
  r.evaluations = s.evaluations;
  r.parameters = s.a;
  r.chi_square = refined ? Value(precise.chi2) : s.cur.chi2;
  r.reduced_chi_square = r.chi_square / static_cast<double>(r.degrees_of_freedom);
  bool singular = false;
  if (o.statistics) {
    r.chi_square_pvalue = ChiSquareUpperTail(fn, r.chi_square, r.degrees_of_freedom);
    const double t = StudentQuantile(fn, o.confidence_level, r.degrees_of_freedom);
    const double scale = o.absolute_sigma ? 1.0 : r.reduced_chi_square;
    if (refined) {
      double C[kP][kP] = {};
      singular = PreciseCovariance<kP>(precise, p.nf, scale, C);
      if (singular) {
        FillSingular<kP>(r, p.idx, p.nf, t);
      } else {
        FillUncertainties<kP>(r, p.idx, p.nf, C, t);
      }
      r.residuals.resize(n);
      (void)Residuals(model, x, y, s.a, r.residuals.data());  // a was evaluated: in range
      ++r.evaluations;
    } else {
      singular = FillCovariance<kP>(r, s.cur, p.idx, p.nf, scale, t);
      res.Take(model, x, y, s.a, r.evaluations, r.residuals);
    }
    FillGoodness(r, n, p.nf, sst);
  } else {
    r.reduced_chi_square = 0;
  }
  Message(s.status, s.why, singular, r.message);
  r.status = singular ? FitStatus::singular_curvature : s.status;
}

}  // namespace zel::fit::internal
