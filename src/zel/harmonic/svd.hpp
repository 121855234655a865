#pragma once
/// Singular value decomposition A = U diag(w) V^T by Householder bidiagonalisation and
/// implicitly shifted QR sweeps, and the least-squares solve with its factors.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace ZEL {

/// sqrt(a^2 + b^2) without overflow or destructive underflow of the squares.
double safehypot(double a, double b);

/// Decomposes the m x n matrix `a` in place: on return `a` holds U (m x n), w[0..n-1] the
/// singular values (all >= 0, unsorted) and `v` the n x n matrix V (not its transpose); column k
/// of U and of V belongs to w[k]. Any m >= 1 and n >= 0 are accepted, also m < n. The caller
/// sizes w to at least n and v to at least n x n. Throws ExcZel
/// "no convergence in 30 svdcmp iterations" when a singular value does not converge within 29
/// QR sweeps (also for NaN or infinite input); a, w and v are then unusable.
void svdcmp(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v);

namespace detail {

/// Columns up to which the decomposition takes its fused sweeps and can form the sums of
/// SvdcmpForFit; its `sums` holds this many values.
constexpr int kFitSumColumns = 8;

/// svdcmp for a least-squares fit: given the sum of |a[k][0]| over k = 0 ... m-1, added from 0.0
/// in row order, which a caller that has just written the first column can form on the way; and
/// forming sums[j] = sum_i U[i][j] b[i] (from 0.0, in row order, j < n <= kFitSumColumns) in its
/// last sweep over U when it makes one that can take them (none when sums is null). Returns whether
/// it formed the sums.
bool SvdcmpForFit(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v, double firstColumnScale,
                  const ZELVec<double>& b, double* sums);

/// svdsolve from sums[j] = sum_i U[i][j] b[i] for j < n, formed as svdsolve forms them.
void SolveWithSums(const ZELVec<double>& w, const ZELMat<double>& v, int n, const double* sums,
                   ZELVec<double>& x);

}  // namespace detail

/// x = V diag(w+) U^T b, where w+[j] = 1/w[j] for w[j] != 0 and 0 for w[j] == 0, so a zeroed
/// singular value removes its direction. m and n are the row and column counts of u; b holds at
/// least m values and x, sized by the caller, at least n. Cannot fail.
void svdsolve(const ZELMat<double>& u, const ZELVec<double>& w, const ZELMat<double>& v,
              const ZELVec<double>& b, ZELVec<double>& x);

}  // namespace ZEL
