#pragma once
/// Weighted linear least squares over basis functions by singular value decomposition, and the
/// covariance of the fitted coefficients.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/basis_functions.hpp"

namespace ZEL {

/// Fits y ~ sum_j a[j] f_j(x) to the n points (x[i], y[i]) with standard deviations sig[i],
/// minimising chisq = sum_i ((y[i] - sum_j a[j] f_j(x[i])) / sig[i])^2. n is the length of x;
/// y and sig hold at least n values; the length of a is the number m of basis functions.
/// Out: a (the coefficients), u (n x m, sized by the caller: the weighted design matrix, then U
/// of its decomposition), v (m x m: V), w (m: the singular values, those below 1e-13 times the
/// largest set to 0) and chisq. Throws the ExcZel of svdcmp when the decomposition fails.
void svdfit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
            ZELVec<double>& a, ZELMat<double>& u, ZELMat<double>& v, ZELVec<double>& w,
            double& chisq, TBasisFunctions& funcs);

/// Covariance of the coefficients, cvm = V diag(q) V^T with q[k] = 1/w[k]^2 (0 where w[k] = 0).
/// m is the length of w; v and cvm are m x m. Cannot fail.
void svdvar(const ZELMat<double>& v, const ZELVec<double>& w, ZELMat<double>& cvm);

}  // namespace ZEL
