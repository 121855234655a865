#pragma once
/// Weighted linear least squares over basis functions by singular value decomposition, and the
/// covariance of the fitted coefficients.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/basis_functions.hpp"

namespace zel::harmonic {

/// Fits y ~ sum_j a[j] f_j(x) to the n points (x[i], y[i]) with standard deviations sig[i],
/// minimising chisq = sum_i ((y[i] - sum_j a[j] f_j(x[i])) / sig[i])^2, through the virtual
/// generator (the general path, for any number of functions). n is the length of x; the length
/// of a is the number m of basis functions. Sizes and values are not checked: y and sig hold at
/// least n values, u is n x m, v is m x m and w holds m values, all sized by the caller.
/// Out: a (the coefficients), u (the weighted design matrix, then U of its decomposition), v
/// (V), w (the singular values, those strictly below 1e-13 times the largest set to 0) and
/// chisq. The generator is called twice per point (design matrix and residuals).
/// Throws ExcZel "no convergence in 30 svdcmp iterations" from the decomposition (a NaN or an
/// infinite basis value, for example from a non-finite x or a zero period of the trigonometric
/// basis, or a zero or NaN sig, ends so); a, u, v, w and chisq are then unusable. Passes on what
/// the generator throws; std::bad_alloc when its scratch vectors cannot be allocated.
void svdfit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
            ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
            double& chisq, TBasisFunctions& funcs);

/// The same fit over the constant, sine and cosine of `funcs`, with its three functions fixed at
/// compile time: the same bits as the general path through a TSpecifiedBasisFunctions adapter
/// of `funcs`, faster. a must hold exactly 3 values, u be n x 3 and v 3 x 3.
/// Throws std::invalid_argument when a does not hold 3 values, otherwise as the general path.
void svdfit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
            ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
            double& chisq, const SimpleTrigonometricBasisFunctions& funcs);

/// Covariance of the coefficients, cvm = V diag(q) V^T with q[k] = 1/(w[k] w[k]) (0 where
/// w[k] = 0), so directions removed by the fit contribute nothing. m is the length of w; v and
/// cvm are m x m (not checked). Throws only std::bad_alloc, for its m-element scratch vector.
void svdvar(const ZELMat<double>& v, const ZELVec<double>& w, ZELMat<double>& cvm);

}  // namespace zel::harmonic

namespace ZEL {
using zel::harmonic::svdfit;
using zel::harmonic::svdvar;
}  // namespace ZEL
