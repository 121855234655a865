/*
 * Solves a weighted linear least-squares problem by singular value decomposition. The design
 * matrix is filled row by row from the basis functions, decomposed in place, cleared of tiny
 * singular values and solved, and the residuals then give chi-square. The covariance step works
 * from the v and w this leaves behind.
 */
#include "support/reference/harmonic_svdfit.hpp"

#include <cmath>

#include "support/reference/harmonic_svd.hpp"

namespace zel_test::reference {

void TrigonometricBasis::GenerateBasisFunction(double x, ZELVec<double>& f) {
  const double t = x * 6.283185307179586;
  f[0] = 1.0;
  f[1] = std::sin(t / period_);
  f[2] = std::cos(t / period_);
}

void svdfit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
            ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
            double& chisq, ZEL::TBasisFunctions& funcs) {
  const int n = x.size();
  const int m = a.size();
  ZELVec<double> b(n);
  ZELVec<double> f(m);
  for (int i = 0; i < n; ++i) {
    funcs.GenerateBasisFunction(x[i], f);
    const double r = 1.0 / sig[i];
    for (int j = 0; j < m; ++j)
      u[i][j] = r * f[j];
    b[i] = r * y[i];
  }
  svdcmp(u, w, v);
  double wmax = 0.0;
  for (int j = 0; j < m; ++j)
    if (w[j] > wmax) wmax = w[j];
  // The cutoff is relative: with wmax = 10, values below 1e-12 are cleared, so nearly dependent
  // columns cannot inflate the coefficients. The caller gets the cleared w, and svdvar drops the
  // same directions.
  const double thresh = wmax * 1.0e-13;
  for (int j = 0; j < m; ++j)
    if (w[j] < thresh) w[j] = 0.0;
  svdsolve(u, w, v, b, a);
  chisq = 0.0;
  for (int i = 0; i < n; ++i) {
    // u holds the factor U by now, so the basis row has to be generated again.
    funcs.GenerateBasisFunction(x[i], f);
    double s = 0.0;
    for (int j = 0; j < m; ++j)
      s += a[j] * f[j];
    const double d = (y[i] - s) / sig[i];
    chisq = d * d + chisq;
  }
}

void svdvar(const ZELMat<double>& v, const ZELVec<double>& w, ZELMat<double>& cvm) {
  const int m = w.size();
  ZELVec<double> q(m);
  for (int i = 0; i < m; ++i)
    q[i] = w[i] != 0.0 ? 1.0 / (w[i] * w[i]) : 0.0;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int k = 0; k < m; ++k)
        s += (v[i][k] * v[j][k]) * q[k];
      cvm[i][j] = s;
      cvm[j][i] = s;
    }
}

}  // namespace zel_test::reference
