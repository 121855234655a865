#include "zel/fit/sigmoid_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <utility>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "zel/core/exc_zel.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/fit/internal/sigmoid_adapter.hpp"
#include "zel/fit/internal/sigmoid_core.hpp"

namespace zel::fit {

using internal::Format;

namespace {

constexpr int kP = 4;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kNames[kP] = {"A1", "A2", "X0", "w"};

// Boost.Math evaluated in double (its default promotes to long double, several times slower for
// no digit a double result keeps).
using DoublePolicy = boost::math::policies::policy<boost::math::policies::promote_double<false>>;

// Damping: Marquardt's factor 10 per rejected and 1/10 per accepted step, on the system scaled
// to unit diagonal. Past kLambdaMax no step can lower chi-square.
constexpr double kLambdaStart = 1e-3;
constexpr double kLambdaMin = 1e-15;
constexpr double kLambdaMax = 1e16;

[[noreturn]] void Invalid(std::string text) {
  throw std::invalid_argument(std::move(text));
}

const char* ModelName(Model model) {
  return model == Model::boltzmann ? "fit_boltzmann" : "fit_logistic";
}

// One pass of the model over the data at a: chi-square, and over the free parameters
// idx[0..nf) the curvature A = J'J (lower triangle) and the gradient g = J'r, with
// r_i = (y_i - f_i) / sigma_i and J_ik = df_i/da_k / sigma_i.
struct Pass {
  double chi2 = 0;
  double A[kP][kP] = {};
  double g[kP] = {};
};

// Kernel: the model's point function; kWeighted: sigma given; kAllFree: the four parameters
// free, so that the loops over them have a compile-time length. Without weights w = 1 and the
// products by w are left out (they would not change a bit).
template <class Kernel, bool kWeighted, bool kAllFree>
bool AccumulateT(std::span<const double> x, std::span<const double> y,
                 std::span<const double> sigma, const std::array<double, kP>& a, const int* idx,
                 int nfRuntime, Pass& out, double* residuals) {
  const int nf = kAllFree ? kP : nfRuntime;
  double chi2 = 0;
  double A[kP][kP] = {};
  double g[kP] = {};
  const std::size_t n = x.size();
  try {
    for (std::size_t i = 0; i < n; ++i) {
      double f = 0;
      double d[kP];
      Kernel::point(x[i], a.data(), f, d);
      double r = y[i] - f;
      if (residuals != nullptr) residuals[i] = r;
      double j[kP];
      if constexpr (kWeighted) {
        const double w = 1.0 / sigma[i];
        r *= w;
        for (int k = 0; k < nf; ++k)
          j[k] = d[kAllFree ? k : idx[k]] * w;
      } else {
        for (int k = 0; k < nf; ++k)
          j[k] = d[kAllFree ? k : idx[k]];
      }
      chi2 += r * r;
      for (int k = 0; k < nf; ++k) {
        g[k] += j[k] * r;
        for (int l = 0; l <= k; ++l)
          A[k][l] += j[k] * j[l];
      }
    }
  } catch (const ExcZel&) {
    return false;  // the model left its range at this trial point
  }
  if (!std::isfinite(chi2)) return false;
  for (int k = 0; k < nf; ++k) {
    if (!std::isfinite(g[k])) return false;
    for (int l = 0; l <= k; ++l)
      if (!std::isfinite(A[k][l])) return false;
  }
  out.chi2 = chi2;
  for (int k = 0; k < nf; ++k) {
    out.g[k] = g[k];
    for (int l = 0; l <= k; ++l)
      out.A[k][l] = out.A[l][k] = A[k][l];
  }
  return true;
}

using AccumulateFn = bool (*)(std::span<const double>, std::span<const double>,
                              std::span<const double>, const std::array<double, kP>&, const int*,
                              int, Pass&, double*);

template <class Kernel>
AccumulateFn PickAccumulate(bool weighted, bool allFree) {
  if (weighted) {
    return allFree ? &AccumulateT<Kernel, true, true> : &AccumulateT<Kernel, true, false>;
  }
  return allFree ? &AccumulateT<Kernel, false, true> : &AccumulateT<Kernel, false, false>;
}

// Cholesky factor L L' = M of the m x m symmetric M in place (lower triangle); false unless
// every pivot exceeds tiny (M is expected scaled to unit diagonal).
bool Cholesky(double M[kP][kP], int m, double tiny) {
  for (int j = 0; j < m; ++j) {
    double s = M[j][j];
    for (int k = 0; k < j; ++k)
      s -= M[j][k] * M[j][k];
    if (!(s > tiny)) return false;
    const double ljj = std::sqrt(s);
    M[j][j] = ljj;
    for (int i = j + 1; i < m; ++i) {
      double t = M[i][j];
      for (int k = 0; k < j; ++k)
        t -= M[i][k] * M[j][k];
      M[i][j] = t / ljj;
    }
  }
  return true;
}

// Solves L L' z = b for the factor of Cholesky(), b overwritten by z.
void CholeskySolve(const double L[kP][kP], int m, double* b) {
  for (int i = 0; i < m; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k)
      s -= L[i][k] * b[k];
    b[i] = s / L[i][i];
  }
  for (int i = m - 1; i >= 0; --i) {
    double s = b[i];
    for (int k = i + 1; k < m; ++k)
      s -= L[k][i] * b[k];
    b[i] = s / L[i][i];
  }
}

// Boost's inversion of Student's t costs about as much as a whole fit of 21 points, and fits of
// many curves share their (level, dof): the last few quantiles are kept per thread. The cached
// value is the one Boost returned, so results do not depend on what was fitted before.
double StudentQuantile(double level, std::size_t dof) {
  struct Entry {
    double level = 0;
    std::size_t dof = 0;  // 0: empty (a fit has dof >= 1)
    double quantile = 0;
  };
  constexpr std::size_t kEntries = 4;
  thread_local std::array<Entry, kEntries> cache{};
  thread_local std::size_t next = 0;
  for (const Entry& e : cache)
    if (e.dof == dof && e.level == level) return e.quantile;
  const boost::math::students_t_distribution<double, DoublePolicy> t(static_cast<double>(dof));
  const double q = boost::math::quantile(t, 0.5 + 0.5 * level);
  cache[next] = {level, dof, q};
  next = (next + 1) % kEntries;
  return q;
}

}  // namespace

bool converged(FitStatus status) noexcept {
  return status == FitStatus::converged_chi_square || status == FitStatus::converged_step ||
         status == FitStatus::converged_gradient || status == FitStatus::converged_exact;
}

const char* to_string(FitStatus status) noexcept {
  switch (status) {
    case FitStatus::converged_chi_square:
      return "converged (relative chi-square change)";
    case FitStatus::converged_step:
      return "converged (relative step)";
    case FitStatus::converged_gradient:
      return "converged (gradient)";
    case FitStatus::converged_exact:
      return "converged (exact fit)";
    case FitStatus::iteration_limit:
      return "iteration limit";
    case FitStatus::stalled:
      return "stalled";
    case FitStatus::singular_curvature:
      return "singular curvature";
    case FitStatus::non_finite_data:
      return "non-finite data";
    case FitStatus::too_few_points:
      return "too few points";
    case FitStatus::invalid_start:
      return "invalid start values";
    case FitStatus::cancelled:
      return "cancelled";
  }
  return "unknown";
}

namespace internal {

std::string Format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

std::size_t FreeCount(const FitOptions& options) noexcept {
  return static_cast<std::size_t>(std::count(options.fixed.begin(), options.fixed.end(), false));
}

void CheckOptions(const char* fn, Model model, const FitOptions& o) {
  if (model != Model::boltzmann && model != Model::logistic) {
    Invalid(Format("%s: model must be boltzmann or logistic, got %d", fn, static_cast<int>(model)));
  }
  for (int k = 0; k < kP; ++k) {
    const double lo = o.lower[static_cast<std::size_t>(k)];
    const double hi = o.upper[static_cast<std::size_t>(k)];
    if (std::isnan(lo) || std::isnan(hi) || lo > hi || lo == kInf || hi == -kInf) {
      Invalid(Format("%s: bounds of %s must satisfy lower <= upper, got [%.17g, %.17g]", fn,
                     kNames[k], lo, hi));
    }
  }
  const std::pair<const char*, double> tolerances[] = {
      {"ftol", o.ftol}, {"xtol", o.xtol}, {"gtol", o.gtol}};
  for (const auto& [name, value] : tolerances) {
    if (!(value >= 0) || !std::isfinite(value)) {
      Invalid(Format("%s: %s must be finite and >= 0, got %.17g", fn, name, value));
    }
  }
  if (o.max_iterations < 1) {
    Invalid(Format("%s: max_iterations must be >= 1, got %d", fn, o.max_iterations));
  }
  if (!(o.confidence_level > 0 && o.confidence_level < 1)) {
    Invalid(Format("%s: confidence_level must be in (0, 1), got %.17g", fn, o.confidence_level));
  }
  if (FreeCount(o) == 0)
    Invalid(Format("%s: fixed holds every parameter; none is left to fit", fn));
  if (o.p0) {
    for (int k = 0; k < kP; ++k) {
      const auto u = static_cast<std::size_t>(k);
      const double v = (*o.p0)[u];
      if (!std::isfinite(v)) {
        Invalid(Format("%s: p0[%d] (%s) must be finite, got %.17g", fn, k, kNames[k], v));
      }
      if (v < o.lower[u] || v > o.upper[u]) {
        Invalid(Format("%s: p0[%d] (%s) = %.17g lies outside its bounds [%.17g, %.17g]", fn, k,
                       kNames[k], v, o.lower[u], o.upper[u]));
      }
    }
  }
}

int PointKind(Model model, double x, double y, const double* sigma) noexcept {
  const double s = sigma != nullptr ? *sigma : 1.0;
  if (std::isnan(x) || std::isnan(y) || std::isnan(s)) return 1;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(s) || !(s > 0)) return 2;
  if (model == Model::logistic && !(x > 0)) return 2;
  return 0;
}

FitResult Unfitted(Model model, FitStatus status, const FitOptions& options, std::string message) {
  FitResult r;
  r.model = model;
  r.status = status;
  r.message = std::move(message);
  r.parameters.fill(kNaN);
  r.standard_errors.fill(kNaN);
  r.covariance.fill(kNaN);
  r.correlation.fill(kNaN);
  r.ci_lower.fill(kNaN);
  r.ci_upper.fill(kNaN);
  r.fixed = options.fixed;
  r.confidence_level = options.confidence_level;
  r.absolute_sigma = options.absolute_sigma;
  r.chi_square = r.initial_chi_square = r.reduced_chi_square = r.chi_square_pvalue = kNaN;
  r.r_squared = r.adjusted_r_squared = r.aic = r.bic = kNaN;
  return r;
}

FitResult FitPoints(Model model, std::span<const double> x, std::span<const double> y,
                    std::span<const double> sigma, const FitOptions& o) {
  const std::size_t n = x.size();

  // Start values: the caller's, or the library's automatic ones (from the points in ascending
  // x), moved into the bounds.
  std::array<double, kP> a{};
  if (o.p0) {
    a = *o.p0;
  } else if (std::is_sorted(x.begin(), x.end())) {
    a = AutomaticStartValues(model, x, y);
  } else {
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
    a = AutomaticStartValues(model, xs, ys);
  }
  if (!o.p0) {
    for (std::size_t k = 0; k < kP; ++k)
      a[k] = std::clamp(a[k], o.lower[k], o.upper[k]);
  }

  int idx[kP];
  int nf = 0;
  for (int k = 0; k < kP; ++k)
    if (!o.fixed[static_cast<std::size_t>(k)]) idx[nf++] = k;

  FitResult r;
  r.model = model;
  r.fixed = o.fixed;
  r.confidence_level = o.confidence_level;
  r.absolute_sigma = o.absolute_sigma;
  r.points = n;
  r.free_parameters = static_cast<std::size_t>(nf);
  r.degrees_of_freedom = n - static_cast<std::size_t>(nf);

  Pass cur;
  r.evaluations = 1;
  const bool finiteStart =
      std::all_of(a.begin(), a.end(), [](double v) { return std::isfinite(v); });
  const AccumulateFn Accumulate =
      model == Model::boltzmann ? PickAccumulate<internal::BoltzmannPoint>(!sigma.empty(), nf == kP)
                                : PickAccumulate<internal::LogisticPoint>(!sigma.empty(), nf == kP);
  // Residuals y - f of the accepted point and of the trial point, kept from the passes that
  // compute chi-square while both fit in cache (the statistics then need no further pass of the
  // model); longer curves get one pass at the result instead. Either way the same y - f.
  constexpr std::size_t kKeepResiduals = 4096;
  const bool keep = o.statistics && n <= kKeepResiduals;
  std::vector<double> residualsAt;
  std::vector<double> residualsTrial;
  if (keep) {
    residualsAt.resize(n);
    residualsTrial.resize(n);
  }
  double* const keepAt = keep ? residualsAt.data() : nullptr;
  if (!finiteStart || !Accumulate(x, y, sigma, a, idx, nf, cur, keepAt)) {
    FitResult u = Unfitted(model, FitStatus::invalid_start, o,
                           Format("the model cannot be evaluated at the start values [%.17g, "
                                  "%.17g, %.17g, %.17g]",
                                  a[0], a[1], a[2], a[3]));
    u.points = r.points;
    u.free_parameters = r.free_parameters;
    u.degrees_of_freedom = r.degrees_of_freedom;
    u.evaluations = 1;
    return u;
  }

  r.initial_chi_square = cur.chi2;

  // Scale D_k = sqrt of the largest curvature diagonal seen (MINPACK's choice): the damped
  // system, the step norm and the gradient test are then invariant under scaling of x, y, sigma
  // and the parameters.
  double D[kP];
  for (int k = 0; k < nf; ++k)
    D[k] = cur.A[k][k] > 0 ? std::sqrt(cur.A[k][k]) : 1.0;

  double lambda = kLambdaStart;
  FitStatus status = FitStatus::iteration_limit;
  std::string why;
  int iterations = 0;
  bool done = false;
  while (!done) {
    if (cur.chi2 == 0) {
      status = FitStatus::converged_exact;
      why = "chi-square is 0";
      break;
    }
    // Bound constraints: a parameter at a bound whose descent direction points out of the box
    // is held there for this step. The descent direction of a_k is the sign of g_k.
    bool active[kP] = {};
    int nfree = 0;
    for (int k = 0; k < nf; ++k) {
      const auto u = static_cast<std::size_t>(idx[k]);
      active[k] = (a[u] <= o.lower[u] && cur.g[k] <= 0) || (a[u] >= o.upper[u] && cur.g[k] >= 0);
      if (!active[k]) ++nfree;
    }
    // Gradient test: largest |cos| between the residual vector and a free Jacobian column.
    double gmax = 0;
    for (int k = 0; k < nf; ++k) {
      if (active[k] || !(cur.A[k][k] > 0)) continue;
      gmax = std::max(gmax, std::fabs(cur.g[k]) / (std::sqrt(cur.A[k][k]) * std::sqrt(cur.chi2)));
    }
    if (nfree == 0 || gmax <= o.gtol) {
      status = FitStatus::converged_gradient;
      why = Format("largest gradient cosine %.3g <= gtol %.3g", gmax, o.gtol);
      break;
    }
    // Trial steps at growing damping until one lowers chi-square.
    while (true) {
      if (iterations >= o.max_iterations) {
        status = FitStatus::iteration_limit;
        why = Format("%d trial steps without convergence", iterations);
        done = true;
        break;
      }
      if (lambda > kLambdaMax) {
        status = FitStatus::stalled;
        why = Format("no step lowers chi-square %.17g any more", cur.chi2);
        done = true;
        break;
      }
      ++iterations;
      // (S A S + lambda I) z = S g with S = diag(1 / D) over the inactive free parameters;
      // the step is d = S z.
      int map[kP];
      int m = 0;
      for (int k = 0; k < nf; ++k)
        if (!active[k]) map[m++] = k;
      double M[kP][kP];
      double z[kP];
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j <= i; ++j)
          M[i][j] = cur.A[map[i]][map[j]] / (D[map[i]] * D[map[j]]);
        M[i][i] += lambda;
        z[i] = cur.g[map[i]] / D[map[i]];
      }
      if (!Cholesky(M, m, 0.0)) {
        lambda *= 10;
        continue;
      }
      CholeskySolve(M, m, z);
      std::array<double, kP> trial = a;
      for (int i = 0; i < m; ++i) {
        const auto u = static_cast<std::size_t>(idx[map[i]]);
        trial[u] = std::clamp(a[u] + z[i] / D[map[i]], o.lower[u], o.upper[u]);
      }
      // Step d = trial - a (after the bounds) and its size relative to the parameters, both
      // in the D norm. A proposed step below xtol ends the fit whether or not it lowers
      // chi-square: at that size the chi-square change is near its rounding error, while the
      // step, computed from the gradient, is still accurate.
      double d[kP];
      double dnorm = 0;
      double xnorm = 0;
      for (int k = 0; k < nf; ++k) {
        const auto u = static_cast<std::size_t>(idx[k]);
        d[k] = trial[u] - a[u];
        dnorm += (D[k] * d[k]) * (D[k] * d[k]);
        xnorm += (D[k] * a[u]) * (D[k] * a[u]);
      }
      dnorm = std::sqrt(dnorm);
      xnorm = std::sqrt(xnorm);
      // Predicted decrease of the linearised model for the step, relative to chi-square:
      // (2 d'g - d'A d) / chi2.
      double dg = 0;
      double dAd = 0;
      for (int k = 0; k < nf; ++k) {
        dg += d[k] * cur.g[k];
        for (int l = 0; l < nf; ++l)
          dAd += d[k] * cur.A[k][l] * d[l];
      }
      const double predicted = (2 * dg - dAd) / cur.chi2;
      FitStatus stop = FitStatus::iteration_limit;
      if (dnorm <= o.xtol * xnorm) {
        stop = FitStatus::converged_step;
        why = Format("relative step %.3g <= xtol %.3g", xnorm > 0 ? dnorm / xnorm : 0.0, o.xtol);
      } else if (std::fabs(predicted) <= o.ftol) {
        stop = FitStatus::converged_chi_square;
        why = Format("predicted relative chi-square change %.3g <= ftol %.3g", predicted, o.ftol);
      }
      Pass next;
      ++r.evaluations;
      // A step that overflows a parameter is a failed step like any other.
      const bool finite =
          std::all_of(trial.begin(), trial.end(), [](double v) { return std::isfinite(v); });
      const bool lower =
          finite &&
          Accumulate(x, y, sigma, trial, idx, nf, next, keep ? residualsTrial.data() : nullptr) &&
          next.chi2 < cur.chi2;
      if (stop != FitStatus::iteration_limit) {
        if (lower) {
          a = trial;
          cur = next;
          residualsAt.swap(residualsTrial);
        }
        status = stop;
        done = true;
        break;
      }
      if (!lower) {
        lambda *= 10;
        continue;
      }
      a = trial;
      cur = next;
      residualsAt.swap(residualsTrial);
      for (int k = 0; k < nf; ++k)
        if (cur.A[k][k] > 0) D[k] = std::max(D[k], std::sqrt(cur.A[k][k]));
      lambda = std::max(lambda * 0.1, kLambdaMin);
      break;  // a chi-square of 0 is reported at the top of the loop
    }
  }
  r.iterations = iterations;
  r.parameters = a;
  r.chi_square = cur.chi2;
  const double dof = static_cast<double>(r.degrees_of_freedom);
  r.reduced_chi_square = cur.chi2 / dof;
  if (!o.statistics) {
    r.reduced_chi_square = 0;
    r.status = status;
    r.message = std::string(to_string(status)) + ": " + why;
    return r;
  }

  // Covariance: the inverse of the curvature J'J at the result, computed on its equilibration
  // S A S (unit diagonal), scaled by the reduced chi-square unless sigma is absolute.
  bool singular = false;
  double C[kP][kP] = {};
  {
    double S[kP];
    double M[kP][kP];
    for (int k = 0; k < nf; ++k) {
      if (!(cur.A[k][k] > 0)) singular = true;
      S[k] = singular ? 0.0 : 1.0 / std::sqrt(cur.A[k][k]);
    }
    if (!singular) {
      for (int i = 0; i < nf; ++i)
        for (int j = 0; j <= i; ++j)
          M[i][j] = cur.A[i][j] * S[i] * S[j];
      // A pivot below 1e-14 on the unit diagonal means a condition number beyond 1e14.
      singular = !Cholesky(M, nf, 1e-14);
    }
    if (!singular) {
      for (int j = 0; j < nf; ++j) {
        double e[kP] = {};
        e[j] = 1;
        CholeskySolve(M, nf, e);
        for (int i = 0; i < nf; ++i)
          C[i][j] = e[i] * S[i] * S[j];
      }
      const double scale = o.absolute_sigma ? 1.0 : r.reduced_chi_square;
      for (int i = 0; i < nf; ++i)
        for (int j = 0; j < nf; ++j)
          C[i][j] *= scale;
      for (int i = 0; i < nf && !singular; ++i)
        for (int j = 0; j < nf; ++j)
          if (!std::isfinite(C[i][j])) singular = true;
    }
  }
  const double t = StudentQuantile(o.confidence_level, r.degrees_of_freedom);
  r.covariance.fill(0);
  r.correlation.fill(0);
  r.standard_errors.fill(0);
  for (int i = 0; i < nf; ++i) {
    for (int j = 0; j < nf; ++j) {
      const auto cell = static_cast<std::size_t>(idx[i] * kP + idx[j]);
      r.covariance[cell] = singular ? kInf : C[i][j];
    }
  }
  for (int i = 0; i < nf; ++i) {
    const auto u = static_cast<std::size_t>(idx[i]);
    r.standard_errors[u] = singular ? kInf : std::sqrt(std::max(C[i][i], 0.0));
  }
  for (int i = 0; i < nf; ++i) {
    for (int j = 0; j < nf; ++j) {
      const auto ui = static_cast<std::size_t>(idx[i]);
      const auto uj = static_cast<std::size_t>(idx[j]);
      const double den = r.standard_errors[ui] * r.standard_errors[uj];
      double c = 0;
      if (i == j) {
        c = 1;
      } else if (!singular && den > 0) {
        c = std::clamp(C[i][j] / den, -1.0, 1.0);
      }
      r.correlation[ui * kP + uj] = c;
    }
  }
  for (std::size_t k = 0; k < kP; ++k) {
    r.ci_lower[k] = a[k] - t * r.standard_errors[k];
    r.ci_upper[k] = a[k] + t * r.standard_errors[k];
  }

  // Goodness of fit; residuals y - f in input order at the result.
  if (keep) {
    r.residuals = std::move(residualsAt);
  } else {
    r.residuals.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      double f = 0;
      double d[kP];
      internal::ModelAt(model, x[i], a, f, d);  // an accepted point: the model is in range
      r.residuals[i] = y[i] - f;
    }
    ++r.evaluations;
  }
  double sw = 0;
  double swy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = sigma.empty() ? 1.0 : 1.0 / (sigma[i] * sigma[i]);
    sw += w;
    swy += w * y[i];
  }
  const double mean = swy / sw;
  double sst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = sigma.empty() ? 1.0 : 1.0 / (sigma[i] * sigma[i]);
    sst += w * (y[i] - mean) * (y[i] - mean);
  }
  const double nd = static_cast<double>(n);
  const double pd = static_cast<double>(nf);
  r.r_squared = sst > 0 ? 1 - cur.chi2 / sst : 0.0;
  r.adjusted_r_squared = 1 - (1 - r.r_squared) * (nd - 1) / dof;
  const double logLik = cur.chi2 > 0 ? nd * std::log(cur.chi2 / nd) : -kInf;
  r.aic = logLik + 2 * pd;
  r.bic = logLik + pd * std::log(nd);
  r.chi_square_pvalue = boost::math::cdf(boost::math::complement(
      boost::math::chi_squared_distribution<double, DoublePolicy>(dof), cur.chi2));

  // No covariance outranks the stopping reason in the status; the message keeps both.
  if (singular) {
    why = std::string(to_string(status)) + " (" + why +
          "), but the curvature at the result is singular";
    status = FitStatus::singular_curvature;
  }
  r.status = status;
  r.message = std::string(to_string(status)) + ": " + why;
  return r;
}

}  // namespace internal

FitResult fit(Model model, std::span<const double> x, std::span<const double> y,
              const FitOptions& options) {
  const char* fn =
      (model == Model::boltzmann || model == Model::logistic) ? ModelName(model) : "fit";
  internal::CheckOptions(fn, model, options);
  const std::span<const double> sigma = options.sigma;
  if (x.size() != y.size()) {
    Invalid(
        Format("%s: x and y must have the same length, got %zu and %zu", fn, x.size(), y.size()));
  }
  if (!sigma.empty() && sigma.size() != y.size()) {
    Invalid(Format("%s: sigma must be empty or as long as y (%zu), got %zu", fn, y.size(),
                   sigma.size()));
  }
  std::size_t missing = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double* s = sigma.empty() ? nullptr : &sigma[i];
    const int kind = internal::PointKind(model, x[i], y[i], s);
    if (kind == 1 && options.nan_policy == NanPolicy::omit) {
      ++missing;
    } else if (kind != 0) {
      const double sv = s != nullptr ? *s : 1.0;
      if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(sv)) {
        Invalid(Format("%s: data must be finite, got x[%zu] = %.17g, y[%zu] = %.17g, sigma = %.17g",
                       fn, i, x[i], i, y[i], sv));
      }
      if (!(sv > 0)) Invalid(Format("%s: sigma must be > 0, got sigma[%zu] = %.17g", fn, i, sv));
      Invalid(Format("%s: the logistic model needs x > 0, got x[%zu] = %.17g", fn, i, x[i]));
    }
  }
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> ss;
  std::span<const double> xu = x;
  std::span<const double> yu = y;
  std::span<const double> su = sigma;
  if (missing > 0) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double* s = sigma.empty() ? nullptr : &sigma[i];
      if (internal::PointKind(model, x[i], y[i], s) != 0) continue;
      xs.push_back(x[i]);
      ys.push_back(y[i]);
      if (s != nullptr) ss.push_back(*s);
    }
    xu = xs;
    yu = ys;
    su = ss;
  }
  const std::size_t nfree = internal::FreeCount(options);
  if (xu.size() <= nfree) {
    Invalid(Format("%s: %zu free parameters need at least %zu points, got %zu", fn, nfree,
                   nfree + 1, xu.size()));
  }
  if (std::all_of(xu.begin(), xu.end(), [&](double v) { return v == xu[0]; })) {
    Invalid(Format("%s: x has no spread (every x is %.17g)", fn, xu[0]));
  }
  FitResult r = internal::FitPoints(model, xu, yu, su, options);
  if (r.status == FitStatus::invalid_start) {
    if (options.p0) Invalid(std::string(fn) + ": p0: " + r.message);
    throw numeric_error(std::string(fn) + ": " + r.message);
  }
  return r;
}

FitResult fit_boltzmann(std::span<const double> x, std::span<const double> y,
                        const FitOptions& options) {
  return fit(Model::boltzmann, x, y, options);
}

FitResult fit_logistic(std::span<const double> x, std::span<const double> y,
                       const FitOptions& options) {
  return fit(Model::logistic, x, y, options);
}

namespace {

void CheckUsable(const FitResult& r, const char* fn) {
  for (double v : r.parameters)
    if (!std::isfinite(v)) throw numeric_error(std::string(fn) + ": the fit has no parameters");
}

}  // namespace

Prediction FitResult::predict(std::span<const double> x, Band band, double level,
                              std::span<const double> sigma_new) const {
  constexpr const char* fn = "FitResult::predict";
  if (!(level > 0 && level < 1))
    Invalid(Format("%s: level must be in (0, 1), got %.17g", fn, level));
  if (band != Band::confidence && band != Band::prediction) {
    Invalid(
        Format("%s: band must be confidence or prediction, got %d", fn, static_cast<int>(band)));
  }
  if (!sigma_new.empty() && sigma_new.size() != x.size()) {
    Invalid(Format("%s: sigma_new must be empty or as long as x (%zu), got %zu", fn, x.size(),
                   sigma_new.size()));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]))
      Invalid(Format("%s: x must be finite, got x[%zu] = %.17g", fn, i, x[i]));
    if (model == Model::logistic && !(x[i] > 0)) {
      Invalid(Format("%s: the logistic model needs x > 0, got x[%zu] = %.17g", fn, i, x[i]));
    }
    if (!sigma_new.empty() && !(sigma_new[i] > 0 && std::isfinite(sigma_new[i]))) {
      Invalid(Format("%s: sigma_new must be finite and > 0, got sigma_new[%zu] = %.17g", fn, i,
                     sigma_new[i]));
    }
  }
  CheckUsable(*this, fn);
  const double t = StudentQuantile(level, degrees_of_freedom);
  const double s2 = absolute_sigma ? 1.0 : reduced_chi_square;
  const bool noCovariance = status == FitStatus::singular_curvature;
  Prediction out;
  out.y.resize(x.size());
  out.lower.resize(x.size());
  out.upper.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double f = 0;
    double g[kP];
    try {
      internal::ModelAt(model, x[i], parameters, f, g);
    } catch (const ExcZel&) {
      throw numeric_error(Format("%s: the model overflows at x[%zu] = %.17g", fn, i, x[i]));
    }
    double var = 0;
    for (std::size_t k = 0; k < kP; ++k)
      for (std::size_t l = 0; l < kP; ++l)
        if (!fixed[k] && !fixed[l] && !noCovariance) var += g[k] * covariance[k * kP + l] * g[l];
    if (band == Band::prediction) {
      const double sn = sigma_new.empty() ? 1.0 : sigma_new[i];
      var += s2 * sn * sn;
    }
    const double half = noCovariance ? kInf : t * std::sqrt(std::max(var, 0.0));
    out.y[i] = f;
    out.lower[i] = f - half;
    out.upper[i] = f + half;
  }
  return out;
}

Estimate FitResult::effective_x(double fraction) const {
  constexpr const char* fn = "FitResult::effective_x";
  if (!(fraction > 0 && fraction < 1)) {
    Invalid(Format("%s: fraction must be in (0, 1), got %.17g", fn, fraction));
  }
  CheckUsable(*this, fn);
  // Boltzmann: x = X0 + dx ln(f / (1 - f)); logistic: x = X0 (f / (1 - f))^(1/p).
  const double L = std::log(fraction / (1 - fraction));
  double value = 0;
  double g[kP] = {};
  if (model == Model::boltzmann) {
    value = parameters[2] + parameters[3] * L;
    g[2] = 1;
    g[3] = L;
  } else {
    const double p = parameters[3];
    const double q = std::exp(L / p);
    value = parameters[2] * q;
    g[2] = q;
    g[3] = -value * L / (p * p);
  }
  if (!std::isfinite(value)) {
    throw numeric_error(Format("%s: the x at fraction %.17g is not finite", fn, fraction));
  }
  double var = 0;
  for (std::size_t k = 0; k < kP; ++k)
    for (std::size_t l = 0; l < kP; ++l)
      if (!fixed[k] && !fixed[l] && g[k] != 0 && g[l] != 0)
        var += g[k] * covariance[k * kP + l] * g[l];
  if (status == FitStatus::singular_curvature) return {value, kInf};
  return {value, std::sqrt(std::max(var, 0.0))};
}

}  // namespace zel::fit
