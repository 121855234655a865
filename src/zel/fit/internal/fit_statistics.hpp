#pragma once
// The statistics of a fit at its result, for any model: covariance (J'J)^-1 scaled, standard
// errors, correlations, confidence intervals, and the goodness of fit.
//
// A result type R has std::array members parameters, standard_errors, ci_lower, ci_upper (P
// values), covariance and correlation (P x P, row-major), and the scalars of FitResult.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "zel/fit/internal/fit_pass.hpp"
#include "zel/fit/internal/small_ldlt.hpp"

namespace zel::fit::internal {

/// The Student t quantile t with P(|T| > t) = 1 - level on dof degrees of freedom.
double StudentQuantile(const char* fn, double level, std::size_t dof);

/// The total sum of squares SST = sum w_i (y_i - m)^2 about the weighted mean m =
/// sum w_i y_i / sum w_i, w_i = 1 / sigma_i^2 (every w_i 1 without sigma).
double TotalSumOfSquares(std::span<const double> y, std::span<const double> sigma);

/// P(chi2(dof) >= chi2), chi2 finite and >= 0.
double ChiSquareUpperTail(const char* fn, double chi2, std::size_t dof);

// Covariance C (nf x nf) of the free parameters: (J'J)^-1 at the result times scale (1 for an
// absolute sigma, else the reduced chi-square); by 2 x 2 blocks for four free parameters of a
// four-parameter model, else from the LDL' factor. The pivots of A equal those of its
// equilibration S A S (S = diag(A)^-1/2, unit diagonal) times A_jj, so the pivot test is the one
// on the equilibrated matrix without forming it: a pivot below 1e-14 on the unit diagonal means a
// condition number beyond 1e14. Returns true (C unusable) when A is singular by that test, a
// diagonal is not > 0, or an element of C is not finite.
template <std::size_t P>
bool Covariance(const Pass<P>& cur, int nf, double scale, double C[P][P]) {
  constexpr int kP = static_cast<int>(P);
  for (int k = 0; k < nf; ++k)
    if (!(cur.A[k][k] > 0)) return true;
  bool blocks = false;
  if constexpr (P == 4) {
    blocks = nf == 4;
    if (blocks && !InvertBlocks4<kP>(cur.A, 1e-14, C)) return true;
  }
  if (!blocks) {
    double M[kP][kP];
    for (int i = 0; i < nf; ++i)
      for (int j = 0; j <= i; ++j)
        M[i][j] = cur.A[i][j];
    if (!FactorLdlt<kP>(M, nf, 1e-14)) return true;
    InvertLdlt<kP>(M, nf, C);
  }
  // All P x P elements (0 beyond nf x nf); v - v is 0 exactly for a finite v.
  bool finite = true;
  for (int i = 0; i < kP; ++i)
    for (int j = 0; j < kP; ++j) {
      C[i][j] *= scale;
      finite &= (C[i][j] - C[i][j]) == 0;
    }
  return !finite;
}

// The confidence intervals a_k -+ t se_k.
template <class R>
void FillIntervals(R& r, double t) {
  for (std::size_t k = 0; k < r.parameters.size(); ++k) {
    r.ci_lower[k] = r.parameters[k] - t * r.standard_errors[k];
    r.ci_upper[k] = r.parameters[k] + t * r.standard_errors[k];
  }
}

// The result's covariance, standard errors, correlations and confidence intervals a_k +- t se_k
// (t the Student quantile of the level on the fit's dof) from C over the free parameters
// idx[0..nf); a held parameter has 0 throughout.
template <std::size_t P, class R>
void FillUncertainties(R& r, const int* idx, int nf, const double C[P][P], double t) {
  const auto index = [&](int i) { return static_cast<std::size_t>(idx[i]); };
  r.covariance.fill(0);
  r.correlation.fill(0);
  r.standard_errors.fill(0);
  for (int i = 0; i < nf; ++i)
    for (int j = 0; j < nf; ++j)
      r.covariance[index(i) * P + index(j)] = C[i][j];
  for (int i = 0; i < nf; ++i)
    r.standard_errors[index(i)] = std::sqrt(std::max(C[i][i], 0.0));
  for (int i = 0; i < nf; ++i) {
    const std::size_t ui = index(i);
    r.correlation[ui * P + ui] = 1;
    for (int j = 0; j < i; ++j) {
      const std::size_t uj = index(j);
      const double den = r.standard_errors[ui] * r.standard_errors[uj];
      const double c = den > 0 ? std::clamp(C[i][j] / den, -1.0, 1.0) : 0.0;
      r.correlation[ui * P + uj] = r.correlation[uj * P + ui] = c;
    }
  }
  FillIntervals(r, t);
}

// The same where C is unusable: infinite covariance and standard errors of the free parameters,
// correlations 0 (1 on the diagonal), 0 for the held ones.
template <std::size_t P, class R>
[[gnu::cold, gnu::noinline]] void FillSingular(R& r, const int* idx, int nf, double t) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  r.covariance.fill(0);
  r.correlation.fill(0);
  r.standard_errors.fill(0);
  for (int i = 0; i < nf; ++i) {
    const auto ui = static_cast<std::size_t>(idx[i]);
    for (int j = 0; j < nf; ++j)
      r.covariance[ui * P + static_cast<std::size_t>(idx[j])] = kInf;
    r.standard_errors[ui] = kInf;
    r.correlation[ui * P + ui] = 1;
  }
  FillIntervals(r, t);
}

// The covariance and everything derived from it; true when C is unusable (singular).
template <std::size_t P, class R>
bool FillCovariance(R& r, const Pass<P>& cur, const int* idx, int nf, double scale, double t) {
  double C[P][P] = {};
  if (Covariance<P>(cur, nf, scale, C)) {
    FillSingular<P>(r, idx, nf, t);
    return true;
  }
  FillUncertainties<P>(r, idx, nf, C, t);
  return false;
}

// Goodness of fit from chi2 = r.chi_square and sst = TotalSumOfSquares(): R^2 = 1 - chi2 / SST
// (0 when SST = 0), adjusted R^2 = 1 - (1 - R^2) (n - 1) / dof, AIC and BIC from
// n ln(chi2 / n) (-inf at chi2 = 0) with 2p and p ln n, p the free parameters.
template <class R>
void FillGoodness(R& r, std::size_t n, int nf, double sst) {
  const double chi2 = r.chi_square;
  const double dof = static_cast<double>(r.degrees_of_freedom);
  const double nd = static_cast<double>(n);
  const double pd = static_cast<double>(nf);
  r.r_squared = sst > 0 ? 1 - chi2 / sst : 0.0;
  r.adjusted_r_squared = 1 - (1 - r.r_squared) * (nd - 1) / dof;
  const double logLik =
      chi2 > 0 ? nd * std::log(chi2 / nd) : -std::numeric_limits<double>::infinity();
  r.aic = logLik + 2 * pd;
  r.bic = logLik + pd * std::log(nd);
}

}  // namespace zel::fit::internal
