#pragma once
// Reduction to bidiagonal form and accumulation of U for tall matrices of few columns, in fused
// sweeps over the rows. Each element sees the same operations in the same order as in the
// one-sweep-per-step form of svd_steps.hpp.

#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/internal/svd_common.hpp"

namespace zel::harmonic::detail {

/// Whether an m x n matrix takes the fused sweeps: m >= n and n <= kFitSumColumns.
inline bool takes_tall_sweeps(int m, int n) {
  return m >= n && n <= kFitSumColumns;
}

/// Phase 1 (Householder reduction to bidiagonal form, as reduce_to_bidiagonal) of the m x n
/// matrix a, takes_tall_sweeps(m, n). first_column_scale, when not null, is the sum of
/// |a[k][0]| over k = 0 ... m-1 added from 0.0 in row order. Returns the norm bound.
double reduce_to_bidiagonal_tall(const RowView& a, ZELVec<double>& w, ZELVec<double>& e, int m,
                                 int n, const double* first_column_scale);

/// Phase 3 (accumulation of the left-hand reflections into U, as accumulate_u) of the m x n
/// matrix a, takes_tall_sweeps(m, n).
void accumulate_u_tall(const RowView& a, const ZELVec<double>& w, int m, int n);

}  // namespace zel::harmonic::detail
