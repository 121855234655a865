#pragma once
// Levenberg-Marquardt over any model type (fit_pass.hpp): scale-invariant damping and stopping
// tests, box bounds and held parameters, written once for every model.
//
// Steps: the tests at the accepted point (StopsAtPoint), trial steps at growing damping
// (DampedStep, StepStops) until one lowers chi-square (Accept) or the fit ends (TrialSteps);
// Minimise loops over the two.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "zel/fit/internal/fit_messages.hpp"
#include "zel/fit/internal/fit_pass.hpp"
#include "zel/fit/internal/small_ldlt.hpp"

namespace zel::fit::internal {

// Damping on the system scaled to unit diagonal: it starts at 1 (half way between Gauss-Newton
// and steepest descent, which automatic start values usually need), grows by 10 per rejected
// step and shrinks by 1/10 per accepted one, by 1/30 where the linear model predicted the
// decrease well. Past kLambdaMax no step can lower chi-square.
inline constexpr double kLambdaStart = 1;
inline constexpr double kLambdaMin = 1e-15;
inline constexpr double kLambdaMax = 1e16;

/// What steers a fit whatever the model: box bounds and the stopping rules.
template <std::size_t P>
struct Settings {
  std::array<double, P> lower;
  std::array<double, P> upper;
  double ftol;
  double xtol;
  double gtol;
  int max_iterations;
};

// The fixed inputs of one fit: the model, the points, the settings, the free parameters
// idx[0..nf) and the model's pass over the data, weighted or not.
template <class M>
struct Problem {
  static constexpr std::size_t kP = M::kParameters;
  const M& model;
  std::span<const double> x;
  std::span<const double> y;
  std::span<const double> sigma;
  Settings<kP> o;
  int idx[kP];
  int nf;
  AccumulateFn<M> accumulate;
};

// Residuals y - f of the accepted point, kept from the passes that compute chi-square, so that
// the statistics need no further pass of the model. Short curves keep them in two buffers (on
// the stack for the shortest, the result's vector and a trial one above) whose roles swap at
// each accepted step. Longer ones write every pass into the result's vector alone (one buffer
// stays in cache where two would not), which holds the accepted point's residuals unless the
// last trial was rejected; then one pass at the result recomputes them. Either way the same
// y - f. Every buffer has room for n + 1 values (a pass pads an odd chunk). Without statistics
// nothing is kept (both pointers null). Not copyable: the pointers may point into it.
class ResidualStore {
 public:
  ResidualStore(bool statistics, std::size_t n) : keep_(statistics && n <= kKeepResiduals), n_(n) {
    if (!statistics) return;
    if (keep_ && n <= kStackResiduals) {
      at_ = stack_[0];
      trial_ = stack_[1];
      return;
    }
    AllocateHeap();
  }
  ResidualStore(const ResidualStore&) = delete;
  ResidualStore& operator=(const ResidualStore&) = delete;

  double* at() const { return at_; }        // where the accepted point's residuals go
  double* trial() const { return trial_; }  // where a trial pass writes its residuals

  // After a trial pass: its residuals become the accepted ones when it lowered chi-square;
  // a rejected pass over the shared buffer leaves the accepted ones unknown (at() null).
  void Settle(bool lower) {
    if (keep_) {
      if (lower) std::swap(at_, trial_);
    } else if (trial_ != nullptr) {
      at_ = lower ? trial_ : nullptr;
    }
  }

  // Into out: the residuals at the result a, in input order, the kept ones or one further pass
  // of the model (counted in evaluations) when they are unknown. out's storage is reused when
  // the residuals were kept on the stack.
  template <class M>
  void Take(const M& model, std::span<const double> x, std::span<const double> y,
            const std::array<double, M::kParameters>& a, int& evaluations,
            std::vector<double>& out) {
    if (residuals_.empty()) {
      out.assign(at_, at_ + n_);
      return;
    }
    if (at_ != nullptr) {
      if (at_ != residuals_.data()) std::copy(at_, at_ + n_, residuals_.data());
    } else {
      (void)Residuals(model, x, y, a, residuals_.data());  // a was accepted: in range
      ++evaluations;
    }
    residuals_.resize(n_);
    out = std::move(residuals_);
  }

 private:
  [[gnu::noinline]] void AllocateHeap() {
    residuals_.resize(n_ + 1);
    if (keep_) trial_heap_.resize(n_ + 1);
    at_ = residuals_.data();
    trial_ = keep_ ? trial_heap_.data() : residuals_.data();
  }

  static constexpr std::size_t kKeepResiduals = 4096;
  static constexpr std::size_t kStackResiduals = 256;
  bool keep_;
  std::size_t n_;
  std::vector<double> residuals_;
  std::vector<double> trial_heap_;
  double stack_[2][kStackResiduals + 1];
  double* at_ = nullptr;
  double* trial_ = nullptr;
};

// The accepted point a and its pass, the stopping reason and the count of model passes.
template <std::size_t P>
struct Iterate {
  std::array<double, P> a{};
  Pass<P> cur;
  FitStatus status = FitStatus::iteration_limit;
  Why why;
  int evaluations = 0;
};

// What steers the steps: the scale D_k = sqrt of the largest curvature diagonal seen
// (MINPACK's choice: the damped system, the step norm and the gradient test are then invariant
// under scaling of x, y, sigma and the parameters), the damping, and the count of trial steps.
template <std::size_t P>
struct Control {
  double D[P];
  double invD[P];
  double lambda = kLambdaStart;
  int iterations = 0;
};

// The control at the start: D_k = sqrt(A_kk) of its curvature (1 where A_kk is not > 0).
template <std::size_t P>
Control<P> InitialControl(const Pass<P>& start, int nf) {
  Control<P> c;
  for (int k = 0; k < nf; ++k) {
    c.D[k] = start.A[k][k] > 0 ? std::sqrt(start.A[k][k]) : 1.0;
    c.invD[k] = 1 / c.D[k];
  }
  return c;
}

// The tests at the accepted point, before a step. Sets active[k] for a free parameter at a bound
// whose descent direction (the sign of g_k) points out of the box: it is held there for this
// step. Returns true, with the status, when chi-square is 0 or when no parameter is left to move
// or the largest |cos| between the residual vector and a moving Jacobian column is <= gtol
// (compared in squares: cos^2 = g_k^2 / (A_kk chi2) <= 1).
template <class M>
bool StopsAtPoint(const Problem<M>& p, Iterate<M::kParameters>& s, bool* active) {
  if (s.cur.chi2 == 0) {
    s.status = FitStatus::converged_exact;
    s.why = "chi-square is 0";
    return true;
  }
  int nfree = 0;
  for (int k = 0; k < p.nf; ++k) {
    const auto u = static_cast<std::size_t>(p.idx[k]);
    active[k] =
        (s.a[u] <= p.o.lower[u] && s.cur.g[k] <= 0) || (s.a[u] >= p.o.upper[u] && s.cur.g[k] >= 0);
    if (!active[k]) ++nfree;
  }
  double gmax2 = 0;
  for (int k = 0; k < p.nf; ++k) {
    if (active[k] || !(s.cur.A[k][k] > 0)) continue;
    gmax2 = std::max(gmax2, s.cur.g[k] * s.cur.g[k] / s.cur.A[k][k]);
  }
  gmax2 /= s.cur.chi2;
  if (nfree == 0 || gmax2 <= p.o.gtol * p.o.gtol) {
    s.status = FitStatus::converged_gradient;
    s.why.set("largest gradient cosine ", std::sqrt(gmax2), " <= gtol ", p.o.gtol);
    return true;
  }
  return false;
}

// The damped step over the free parameters not held at a bound: (S A S + lambda I) z = S g with
// S = diag(1 / D), solved by LDL'; the step is d = S z, and trial = a + d moved into the bounds.
// Returns false when the damped matrix is not positive definite (no trial).
template <class M>
bool DampedStep(const Problem<M>& p, const Iterate<M::kParameters>& s,
                const Control<M::kParameters>& c, const bool* active,
                std::array<double, M::kParameters>& trial) {
  constexpr int kP = static_cast<int>(M::kParameters);
  int map[kP] = {};
  int m = 0;
  for (int k = 0; k < p.nf; ++k)
    if (!active[k]) map[m++] = k;
  double A[kP][kP];
  double z[kP];
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j <= i; ++j)
      A[i][j] = s.cur.A[map[i]][map[j]] * (c.invD[map[i]] * c.invD[map[j]]);
    A[i][i] += c.lambda;
    z[i] = s.cur.g[map[i]] * c.invD[map[i]];
  }
  if (!FactorLdlt<kP>(A, m, 0.0)) return false;
  SolveLdlt<kP>(A, m, z);
  trial = s.a;
  for (int i = 0; i < m; ++i) {
    const auto u = static_cast<std::size_t>(p.idx[map[i]]);
    trial[u] = std::clamp(s.a[u] + z[i] * c.invD[map[i]], p.o.lower[u], p.o.upper[u]);
  }
  return true;
}

// The tests on a proposed step d = trial - a (after the bounds), in the D norm. A step below
// xtol relative to the parameters ends the fit whether or not it lowers chi-square: at that size
// the chi-square change is near its rounding error, while the step, computed from the gradient,
// is still accurate. Otherwise a predicted relative decrease of the linearised model,
// (2 d'g - d'A d) / chi2, below ftol ends it. Returns the stopping status (with s.why set), or
// iteration_limit to go on; predicted receives the predicted relative decrease.
template <class M>
FitStatus StepStops(const Problem<M>& p, Iterate<M::kParameters>& s,
                    const Control<M::kParameters>& c,
                    const std::array<double, M::kParameters>& trial, double& predicted) {
  constexpr std::size_t kP = M::kParameters;
  double d[kP];
  double dnorm = 0;
  double xnorm = 0;
  for (int k = 0; k < p.nf; ++k) {
    const auto u = static_cast<std::size_t>(p.idx[k]);
    d[k] = trial[u] - s.a[u];
    dnorm += (c.D[k] * d[k]) * (c.D[k] * d[k]);
    xnorm += (c.D[k] * s.a[u]) * (c.D[k] * s.a[u]);
  }
  double dg = 0;
  double dAd = 0;
  for (int k = 0; k < p.nf; ++k) {
    dg += d[k] * s.cur.g[k];
    for (int l = 0; l < p.nf; ++l)
      dAd += d[k] * s.cur.A[k][l] * d[l];
  }
  predicted = (2 * dg - dAd) / s.cur.chi2;
  if (dnorm <= p.o.xtol * p.o.xtol * xnorm) {  // squared norms
    s.why.set("relative step ", xnorm > 0 ? std::sqrt(dnorm / xnorm) : 0.0, " <= xtol ", p.o.xtol);
    return FitStatus::converged_step;
  }
  if (std::fabs(predicted) <= p.o.ftol) {
    s.why.set("predicted relative chi-square change ", predicted, " <= ftol ", p.o.ftol);
    return FitStatus::converged_chi_square;
  }
  return FitStatus::iteration_limit;
}

// Takes the trial that lowered chi-square. Gain ratio rho = actual / predicted decrease; a step
// the linear model predicts well (rho > 3/4) earns a larger cut in damping: lambda times 0.03
// rather than 0.1, at least kLambdaMin. D_k grows to sqrt(A_kk) where the curvature grew.
template <class M>
void Accept(const Problem<M>& p, Iterate<M::kParameters>& s, Control<M::kParameters>& c,
            const std::array<double, M::kParameters>& trial, const Pass<M::kParameters>& next,
            double predicted) {
  const double rho = (s.cur.chi2 - next.chi2) / (predicted * s.cur.chi2);
  s.a = trial;
  s.cur = next;
  for (int k = 0; k < p.nf; ++k)
    if (s.cur.A[k][k] > c.D[k] * c.D[k]) {
      c.D[k] = std::sqrt(s.cur.A[k][k]);
      c.invD[k] = 1 / c.D[k];
    }
  c.lambda = std::max(c.lambda * (rho > 0.75 ? 0.03 : 0.1), kLambdaMin);
}

[[gnu::cold, gnu::noinline]] inline void StopAtIterationLimit(FitStatus& status, Why& why,
                                                              int iterations) {
  status = FitStatus::iteration_limit;
  why = Format("%d trial steps without convergence", iterations);
}

[[gnu::cold, gnu::noinline]] inline void StopStalled(FitStatus& status, Why& why, double chi2) {
  status = FitStatus::stalled;
  why = Format("no step lowers chi-square %.17g any more", chi2);
}

// False where a model that asks for its values first (values_first(), a user model whose
// derivatives cost several evaluations) gives the trial no lower chi-square than chi2, or cannot
// be evaluated there: the full pass would reject the trial as well, so its derivatives are not
// taken. True otherwise, and always for the other models.
template <class M>
bool LowerByValues(const Problem<M>& p, const std::array<double, M::kParameters>& trial,
                   double chi2) {
  if constexpr (requires { p.model.values_first(); }) {
    if (!p.model.values_first()) return true;
    double c2 = 0;
    const bool ok = p.sigma.empty() ? ChiSquareOnly<M, false>(p.model, p.x, p.y, p.sigma, trial, c2)
                                    : ChiSquareOnly<M, true>(p.model, p.x, p.y, p.sigma, trial, c2);
    return ok && c2 < chi2;
  } else {
    (void)p, (void)trial, (void)chi2;
    return true;
  }
}

// Trial steps at growing damping (times 10 per rejected or unsolvable step) until one lowers
// chi-square. Returns true, with the status, when the fit ends: the iteration limit, a damping
// beyond kLambdaMax (no step lowers chi-square), or a step test (the trial taken if it lowered
// chi-square). A step that overflows a parameter is a failed step like any other.
template <class M>
bool TrialSteps(const Problem<M>& p, Iterate<M::kParameters>& s, Control<M::kParameters>& c,
                const bool* active, ResidualStore& res) {
  while (true) {
    if (c.iterations >= p.o.max_iterations) {
      StopAtIterationLimit(s.status, s.why, c.iterations);
      return true;
    }
    if (c.lambda > kLambdaMax) {
      StopStalled(s.status, s.why, s.cur.chi2);
      return true;
    }
    ++c.iterations;
    std::array<double, M::kParameters> trial;
    if (!DampedStep(p, s, c, active, trial)) {
      c.lambda *= 10;
      continue;
    }
    double predicted = 0;
    const FitStatus stop = StepStops(p, s, c, trial, predicted);
    Pass<M::kParameters> next;
    ++s.evaluations;
    const bool finite =
        std::all_of(trial.begin(), trial.end(), [](double v) { return std::isfinite(v); });
    const bool lower =
        finite && LowerByValues(p, trial, s.cur.chi2) &&
        p.accumulate(p.model, p.x, p.y, p.sigma, trial, p.idx, p.nf, next, res.trial()) &&
        next.chi2 < s.cur.chi2;
    res.Settle(lower);
    if (stop != FitStatus::iteration_limit) {
      if (lower) {
        s.a = trial;
        s.cur = next;
      }
      s.status = stop;
      return true;
    }
    if (!lower) {
      c.lambda *= 10;
      continue;
    }
    Accept(p, s, c, trial, next, predicted);
    return false;  // a chi-square of 0 is reported by the tests at the point
  }
}

// A stop by the chi-square or step test where the residuals still point along a free
// parameter that can move (largest gradient cosine above 0.1, with residuals well above the
// rounding of the data) is no minimum: the chi-square
// stopped falling only because the model no longer responds to that parameter (it ran off to
// where the curve saturates). The status becomes stalled, with the figures.
template <class M>
void NotAMinimum(const Problem<M>& p, Iterate<M::kParameters>& s) {
  if (s.status != FitStatus::converged_chi_square && s.status != FitStatus::converged_step) return;
  // The cosines are rounding where the residuals are: below 1e-6 of the data the test says
  // nothing (the curve passes through the points).
  double y2 = 0;
  for (std::size_t i = 0; i < p.y.size(); ++i) {
    const double w = p.sigma.empty() ? p.y[i] : p.y[i] / p.sigma[i];
    y2 += w * w;
  }
  if (!(s.cur.chi2 > 1e-12 * y2)) return;
  double worst = 0;
  int at = -1;
  for (int k = 0; k < p.nf; ++k) {
    const auto u = static_cast<std::size_t>(p.idx[k]);
    const double g = s.cur.g[k];
    const bool held = (s.a[u] <= p.o.lower[u] && g <= 0) || (s.a[u] >= p.o.upper[u] && g >= 0);
    if (held || !(s.cur.A[k][k] > 0)) continue;
    const double c = std::fabs(g) / std::sqrt(s.cur.A[k][k] * s.cur.chi2);
    if (c > worst) {
      worst = c;
      at = static_cast<int>(u);
    }
  }
  if (!(worst > 0.1)) return;
  s.status = FitStatus::stalled;
  s.why = Format(
      "the chi-square stopped falling, but the residuals still point along parameter "
      "%d (gradient cosine %.3g): no minimum was reached",
      at, worst);
}

// Levenberg-Marquardt from the start in s: the tests at each accepted point, then trial steps
// until one is accepted or the fit ends. Returns the number of trial steps taken.
template <class M>
int Minimise(const Problem<M>& p, Iterate<M::kParameters>& s, ResidualStore& res) {
  Control<M::kParameters> c = InitialControl(s.cur, p.nf);
  while (true) {
    bool active[M::kParameters] = {};
    if (StopsAtPoint(p, s, active)) return c.iterations;
    if (TrialSteps(p, s, c, active, res)) return c.iterations;
  }
}

}  // namespace zel::fit::internal
