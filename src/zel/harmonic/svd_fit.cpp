#include "zel/harmonic/svd_fit.hpp"

#include <cmath>
#include <typeinfo>

#include "zel/harmonic/svd.hpp"

namespace ZEL {
namespace {

using TrigonometricAdapter = TSpecifiedBasisFunctions<SimpleTrigonometricBasisFunctions>;

/// The fit with generate(x, values) writing the m basis values of x into values[0..m-1]; m is
/// kM, or the length of a when kM is 0. The general path passes the virtual generator and a
/// vector; the harmonic regression's own generator is called directly with a local array of its
/// three values, which then stays in registers (values stored one by one and read back in pairs
/// would stall every point on the store buffer).
template <int kM, typename Values, typename Generate>
void FitOverBasis(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                  ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
                  double& chisq, Values& f, Generate generate) {
  const int n = x.size();
  const int m = kM > 0 ? kM : a.size();
  ZELVec<double> b(n);

  // Design matrix and right-hand side, each row scaled by 1/sigma; the decomposition's first
  // sum, of the first column's magnitudes, is formed on the way.
  double firstColumnScale = 0.0;
  for (int i = 0; i < n; ++i) {
    generate(x[i], f);
    // A quotient by exactly 1 is its operand: those divisions are skipped.
    const double r = sig[i] == 1.0 ? 1.0 : 1.0 / sig[i];
    double* const ui = u[i];
    for (int j = 0; j < m; ++j)
      ui[j] = r * f[j];
    b[i] = r * y[i];
    if (m > 0) firstColumnScale += std::fabs(ui[0]);
  }

  // U^T b comes from the decomposition's last sweep when it has one for it.
  double sums[detail::kFitSumColumns] = {};
  const bool summed = detail::SvdcmpForFit(u, w, v, firstColumnScale, b,
                                           m <= detail::kFitSumColumns ? sums : nullptr);

  // Discard directions whose singular value is below 1e-13 of the largest.
  double wmax = 0.0;
  for (int j = 0; j < m; ++j)
    if (w[j] > wmax) wmax = w[j];
  const double thresh = wmax * 1.0e-13;
  for (int j = 0; j < m; ++j)
    if (w[j] < thresh) w[j] = 0.0;

  if (summed) {
    detail::SolveWithSums(w, v, m, sums, a);
  } else {
    svdsolve(u, w, v, b, a);
  }

  // u now holds U, so the basis values are generated again for the residuals.
  chisq = 0.0;
  for (int i = 0; i < n; ++i) {
    generate(x[i], f);
    double s = 0.0;
    for (int j = 0; j < m; ++j)
      s += a[j] * f[j];
    const double d = sig[i] == 1.0 ? y[i] - s : (y[i] - s) / sig[i];
    chisq = d * d + chisq;
  }
}

}  // namespace

void svdfit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
            ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
            double& chisq, TBasisFunctions& funcs) {
  if (a.size() == 3 && typeid(funcs) == typeid(TrigonometricAdapter)) {
    const auto& adapter = static_cast<const TrigonometricAdapter&>(funcs);
    if (adapter.BoundFunction() ==
        &SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion) {
      const SimpleTrigonometricBasisFunctions& trig = *adapter.BoundGenerator();
      double values[3];
      FitOverBasis<3>(x, y, sig, a, u, v, w, chisq, values,
                      [&trig](double xi, double(&f)[3]) { trig.Expand(xi, f); });
      return;
    }
  }
  ZELVec<double> f(a.size());
  FitOverBasis<0>(x, y, sig, a, u, v, w, chisq, f, [&funcs](double xi, ZELVec<double>& values) {
    funcs.GenerateBasisFunction(xi, values);
  });
}

void svdvar(const ZELMat<double>& v, const ZELVec<double>& w, ZELMat<double>& cvm) {
  const int m = w.size();
  ZELVec<double> q(m);
  for (int i = 0; i < m; ++i)
    q[i] = w[i] != 0.0 ? 1.0 / (w[i] * w[i]) : 0.0;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int k = 0; k < m; ++k)
        s += (v[i][k] * v[j][k]) * q[k];
      cvm[i][j] = s;
      cvm[j][i] = s;
    }
  }
}

}  // namespace ZEL
