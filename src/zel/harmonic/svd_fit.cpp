/*
 * Least-squares fitting by singular value decomposition: the svdfit overloads pass the data to a
 * shared fit with a run-time or a fixed basis, and svdvar forms the coefficient covariance V
 * diag(1/w^2) V^T from its factors.
 */
#include "zel/harmonic/svd_fit.hpp"

#include <stdexcept>
#include <string>

#include "zel/harmonic/internal/fit_over_basis.hpp"
#include "zel/harmonic/internal/trigonometric_expansion.hpp"

namespace zel::harmonic {

void svdfit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
            ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
            double& chisq, TBasisFunctions& funcs) {
  ZELVec<double> f(a.size());
  detail::fit_over_basis<0>(
      x, y, sig, a, u, v, w, chisq, f,
      [&funcs](double xi, ZELVec<double>& values) { funcs.GenerateBasisFunction(xi, values); });
}

void svdfit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
            ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
            double& chisq, const SimpleTrigonometricBasisFunctions& funcs) {
  const detail::TrigonometricBasis basis{funcs.CyclePeriod};
  // The basis expands to three values whatever the size of a, so a mismatch throws before the fit
  // starts.
  if (a.size() != basis.kFunctionCount) {
    throw std::invalid_argument("svdfit: the trigonometric basis has 3 functions, a holds " +
                                std::to_string(a.size()));
  }
  detail::fit_fixed_basis(x, y, sig, a, u, v, w, chisq, basis);
}

void svdvar(const ZELMat<double>& v, const ZELVec<double>& w, ZELMat<double>& cvm) {
  const int m = w.size();
  ZELVec<double> q(m);
  // A zero w[i] gets weight 0 instead of infinity, dropping its direction: w = (2, 0) gives q =
  // (0.25, 0).
  for (int i = 0; i < m; ++i)
    q[i] = w[i] != 0.0 ? 1.0 / (w[i] * w[i]) : 0.0;
  for (int i = 0; i < m; ++i) {
    // The product is symmetric, so the sums for j <= i fill both halves.
    for (int j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int k = 0; k < m; ++k)
        s += (v[i][k] * v[j][k]) * q[k];
      cvm[i][j] = s;
      cvm[j][i] = s;
    }
  }
}

}  // namespace zel::harmonic
