#pragma once
// The least-squares fit over basis functions as one template over the way basis values are
// generated: the general path passes the virtual generator and a vector of run-time length; a
// fixed basis, a type with a compile-time count kFunctionCount and an expand(x, values) member,
// is called directly with a local array, which then stays in registers (values stored one by
// one and read back in pairs would stall every point on the store buffer).

#include <cmath>
#include <concepts>

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/internal/svd_common.hpp"
#include "zel/harmonic/internal/svd_for_fit.hpp"
#include "zel/harmonic/svd.hpp"

namespace zel::harmonic::detail {

/// A basis whose function count is known at compile time: Basis::kFunctionCount values at x,
/// written by basis.expand(x, values) into a double[kFunctionCount].
template <typename Basis>
concept FixedBasis = requires(const Basis& basis, double x,
                              double (&values)[Basis::kFunctionCount]) {
  { Basis::kFunctionCount } -> std::convertible_to<int>;
  basis.expand(x, values);
};

/// Design matrix u[i][j] = r f_j(x[i]) and right-hand side b[i] = r y[i] with r = 1/sig[i] (a
/// quotient by exactly 1 is its operand, so that division is skipped), for i = 0..n-1 and
/// j < m. Returns sum_i |u[i][0]| in row order (0 when m = 0), the decomposition's first sum.
template <int kM, typename Values, typename Generate>
double write_design(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                    ZELMat<double>& u, ZELVec<double>& b, int m, Values& f, Generate& generate) {
  const int n = x.size();
  double first_column_scale = 0.0;
  for (int i = 0; i < n; ++i) {
    generate(x[i], f);
    const double r = sig[i] == 1.0 ? 1.0 : 1.0 / sig[i];
    double* const ui = u[i];
    for (int j = 0; j < (kM > 0 ? kM : m); ++j)
      ui[j] = r * f[j];
    b[i] = r * y[i];
    if (m > 0) first_column_scale += std::fabs(ui[0]);
  }
  return first_column_scale;
}

/// Every w[j] strictly below 1e-13 wmax set to 0, wmax the largest w[j] (from 0.0, replaced
/// only by a strictly larger value).
inline void discard_small_singular_values(ZELVec<double>& w, int m) {
  double wmax = 0.0;
  for (int j = 0; j < m; ++j)
    if (w[j] > wmax) wmax = w[j];
  const double thresh = wmax * 1.0e-13;
  for (int j = 0; j < m; ++j)
    if (w[j] < thresh) w[j] = 0.0;
}

/// chisq = sum_i d_i^2, d_i = (y[i] - sum_j a[j] f_j(x[i])) / sig[i], accumulated as
/// chisq = d d + chisq (a division by exactly 1 skipped).
template <int kM, typename Values, typename Generate>
double chi_square(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                  const ZELVec<double>& a, int m, Values& f, Generate& generate) {
  const int n = x.size();
  double chisq = 0.0;
  for (int i = 0; i < n; ++i) {
    generate(x[i], f);
    double s = 0.0;
    for (int j = 0; j < (kM > 0 ? kM : m); ++j)
      s += a[j] * f[j];
    const double d = sig[i] == 1.0 ? y[i] - s : (y[i] - s) / sig[i];
    chisq = d * d + chisq;
  }
  return chisq;
}

/// The fit with generate(x, values) writing the m basis values of x into values[0..m-1]; m is
/// kM, or the length of a when kM is 0: design matrix, decomposition (which forms U^T b in its
/// last sweep over U when it can), small singular values discarded, solve, and the residuals
/// from the basis values generated again (u then holds U).
template <int kM, typename Values, typename Generate>
void fit_over_basis(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                    ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
                    double& chisq, Values& f, Generate generate) {
  const int m = kM > 0 ? kM : a.size();
  ZELVec<double> b(x.size());
  const double first_column_scale = write_design<kM>(x, y, sig, u, b, m, f, generate);
  double sums[kFitSumColumns] = {};
  const bool summed =
      svdcmp_for_fit(u, w, v, first_column_scale, b, m <= kFitSumColumns ? sums : nullptr);
  discard_small_singular_values(w, m);
  if (summed) {
    solve_with_sums(w, v, m, sums, a);
  } else {
    svdsolve(u, w, v, b, a);
  }
  chisq = chi_square<kM>(x, y, sig, a, m, f, generate);
}

/// The fit over a fixed basis, its count taken from the type.
template <FixedBasis Basis>
void fit_fixed_basis(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                     ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
                     double& chisq, const Basis& basis) {
  constexpr int kM = Basis::kFunctionCount;
  double values[kM];
  fit_over_basis<kM>(x, y, sig, a, u, v, w, chisq, values,
                     [&basis](double xi, double(&f)[kM]) { basis.expand(xi, f); });
}

}  // namespace zel::harmonic::detail
