#pragma once
// Plain LU decomposition, LU solve and Savitzky-Golay coefficients, step by step in the documented
// evaluation order: the oracle of the smoothing differential tests.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel_test::reference {

/// Crout's LU decomposition with implicit scaled partial pivoting, in place; indx and d as the
/// library's ludcmp. Throws ExcZel "Singular matrix in routine ludcmp" for a row of zeros.
void ludcmp(ZELMat<double>& a, ZELVec<int>& indx, double& d);

/// Forward (skipping the leading zeros of the permuted b) and back substitution, in place.
void lusolve(const ZELMat<double>& a, const ZELVec<int>& indx, ZELVec<double>& b);

/// Savitzky-Golay weights into c[0 ... np-1] in wrap-around order: the normal matrix from
/// std::pow of every offset, then ludcmp and lusolve above. Throws ExcZel "bad args in savgol".
void savgol(ZELVec<double>& c, int np, int nl, int nr, int ld, int m);

}  // namespace zel_test::reference
