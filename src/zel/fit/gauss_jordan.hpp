#pragma once
/// Gauss-Jordan elimination with full pivoting: the linear solver of the minimiser, which also
/// leaves the inverse of its matrix behind.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel::fit {

/// Solves a X = b by Gauss-Jordan elimination with full pivoting, in place: the n x n matrix a
/// (n = a.rows()) becomes its inverse, the n x m right-hand sides b (m = b.cols(), b at least n
/// rows) the solutions. Each pass takes the largest unused |a[j][k]| in row-major order, ties
/// to the later element; a pass without a candidate (all NaN) reuses the previous pivot.
/// Throws ExcZel "gaussj: Singular Matrix" on an exactly zero pivot only (a column chosen twice
/// is not reported); a and b are then half eliminated. Throws std::bad_alloc for its three
/// n-element scratch vectors.
void gaussj(ZELMat<double>& a, ZELMat<double>& b);

/// gaussj on the upper-left n x n block of a and the first n rows of b, with caller scratch of
/// at least n elements in each integer vector; allocates nothing. The caller keeps n within
/// both matrices and the vectors (nothing is checked). Throws ExcZel "gaussj: Singular Matrix".
void gaussj(ZELMat<double>& a, ZELMat<double>& b, int n, ZELVec<int>& pivotColumns,
            ZELVec<int>& pivotRows, ZELVec<int>& pivotUses);

}  // namespace zel::fit

namespace ZEL {
using zel::fit::gaussj;
}  // namespace ZEL
