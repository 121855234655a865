#pragma once
/// LU decomposition of a square matrix (Crout's method with implicit scaled partial pivoting)
/// and the matching solve for one right-hand side.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel::smoothing {

/// Replaces the n x n matrix `a` (n = a.rows(), also taken as the column count) by the LU
/// decomposition of a row permutation of itself: the strict lower triangle holds the
/// multipliers of L (unit diagonal, not stored), the upper triangle with the diagonal holds U.
/// indx (at least n elements) receives, for each column step j, the row exchanged with row j;
/// d is +1 or -1, the parity of the exchanges. A zero pivot is replaced by 1e-20, so a singular
/// matrix is decomposed all the same. Throws ExcZel "Singular matrix in routine ludcmp" when a
/// row is all zeros, before a, indx or d (other than d = 1) is changed.
void ludcmp(ZELMat<double>& a, ZELVec<int>& indx, double& d);

/// Solves A x = b in place for the matrix whose decomposition `a` and `indx` ludcmp produced:
/// b holds the right-hand side on entry and x on return. Never fails.
void lusolve(const ZELMat<double>& a, const ZELVec<int>& indx, ZELVec<double>& b);

}  // namespace zel::smoothing

namespace ZEL {
using zel::smoothing::ludcmp;
using zel::smoothing::lusolve;
}  // namespace ZEL
