#pragma once
// Plain least squares over basis functions by singular value decomposition, the covariance of its
// coefficients, and the trigonometric basis of one harmonic: the oracle of the differential tests
// of ZEL::svdfit (both its paths), ZEL::svdvar and the public harmonic regression.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/basis_functions.hpp"

namespace zel_test::reference {

/// (1, sin(t / P), cos(t / P)) with t = x * 6.283185307179586, into f[0..2].
class TrigonometricBasis : public ZEL::TBasisFunctions {
 public:
  explicit TrigonometricBasis(double period) : period_(period) {}
  void GenerateBasisFunction(double x, ZELVec<double>& f) override;

 private:
  double period_;
};

/// Fit of y ~ sum_j a[j] f_j(x) with standard deviations sig: design matrix u[i][j] = r f_j(x[i])
/// and b[i] = r y[i] with r = 1/sig[i]; u = U diag(w) V^T by reference::svdcmp; every w[j] below
/// 1e-13 max(w) set to 0; a by reference::svdsolve; chisq = sum ((y[i] - sum_j a[j] f_j) /
/// sig[i])^2.
void svdfit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
            ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
            double& chisq, ZEL::TBasisFunctions& funcs);

/// cvm = V diag(q) V^T, q[k] = 1/(w[k] w[k]) where w[k] != 0, else 0.
void svdvar(const ZELMat<double>& v, const ZELVec<double>& w, ZELMat<double>& cvm);

}  // namespace zel_test::reference
