#pragma once
// The decomposition as the least-squares fit calls it: with the first column's scale formed by
// the caller and U^T b formed in the decomposition's last sweep over U.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/internal/svd_common.hpp"

namespace zel::harmonic::detail {

/// svdcmp for a least-squares fit: given first_column_scale, the sum of |a[k][0]| over
/// k = 0 ... m-1 added from 0.0 in row order (which a caller that has just written the first
/// column can form on the way); and forming sums[j] = sum_i U[i][j] b[i] (from 0.0, in row
/// order, j < n <= kFitSumColumns) in its last sweep over U when it makes one that can take them
/// (none when sums is null). Returns whether it formed the sums. Throws as svdcmp.
bool svdcmp_for_fit(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v,
                    double first_column_scale, const ZELVec<double>& b, double* sums);

/// svdsolve from sums[j] = sum_i U[i][j] b[i] for j < n, formed as svdsolve forms them.
void solve_with_sums(const ZELVec<double>& w, const ZELMat<double>& v, int n, const double* sums,
                     ZELVec<double>& x);

}  // namespace zel::harmonic::detail
