#pragma once
// Scalar rules and row addressing shared by the steps of the singular value decomposition.

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "zel/core/zel_vec.hpp"

namespace zel::harmonic::detail {

/// Row k of a row-major block of `stride` columns, found by address arithmetic: the matrix is one
/// contiguous block, so its row pointers need not be read on every sweep.
template <typename T>
struct Rows {
  T* base;
  int stride;
  T* operator[](int k) const { return base + static_cast<std::ptrdiff_t>(k) * stride; }
};
using RowView = Rows<double>;

/// |x| carrying the sign of y; y = -0 counts as non-negative.
inline double sign_of(double x, double y) {
  return y >= 0.0 ? std::fabs(x) : -std::fabs(x);
}

/// q when q > p, else p: a tie or an unordered comparison keeps p.
inline double max_of(double p, double q) {
  return q > p ? q : p;
}

/// t is negligible against the norm bound when adding it does not change the bound.
inline bool negligible(double t, double bound) {
  return std::fabs(t) + bound == bound;
}

/// sqrt(a^2 + b^2) = sqrt((q/p)^2 + 1) p with p = max(|a|, |b|), q the other; 0 for (0, 0).
inline double hypot_safe(double a, double b) {
  const double p = std::fabs(a);
  const double q = std::fabs(b);
  if (p > q) {
    const double r = q / p;
    return std::sqrt(r * r + 1.0) * p;
  }
  if (q != 0.0) {
    const double r = p / q;
    return std::sqrt(r * r + 1.0) * q;
  }
  return 0.0;
}

/// Runs f(width, j0) over the columns l..n-1 in blocks of 4, then 2, then 1 columns, width
/// being a compile-time constant. The per-column sums and updates of the reduction are
/// independent of one another, so a block sweeps the rows once for all its columns while each
/// column keeps its own accumulator (in a register) and its own order of summation.
template <typename F>
inline void for_column_blocks(int l, int n, F f) {
  int j = l;
  for (; j + 4 <= n; j += 4)
    f(std::integral_constant<int, 4>{}, j);
  if (j + 2 <= n) {
    f(std::integral_constant<int, 2>{}, j);
    j += 2;
  }
  if (j < n) f(std::integral_constant<int, 1>{}, j);
}

/// Start of the last block for_column_blocks(l, n, ...) visits; l >= n visits none.
inline int last_column_block(int l, int n) {
  int j = l;
  int last = l;
  for (; j + 4 <= n; j += 4)
    last = j;
  if (j + 2 <= n) {
    last = j;
    j += 2;
  }
  if (j < n) last = j;
  return last;
}

/// Row i's Householder vector over columns l..n-1: scale += sum_{k=l}^{n-1} |a[i][k]|; when it
/// is not 0, a[i][k] = a[i][k] / scale, s = sum a[i][k]^2, f = a[i][l], g = -sign(sqrt(s), f),
/// h = f g - s, a[i][l] = f - g and e[k] = a[i][k] / h. Returns whether the row reflects.
inline bool form_row_reflection(double* const ai, ZELVec<double>& e, int l, int n, double& scale,
                                double& g) {
  for (int k = l; k < n; ++k)
    scale += std::fabs(ai[k]);
  if (scale == 0.0) return false;
  double s = 0.0;
  for (int k = l; k < n; ++k) {
    ai[k] = ai[k] / scale;
    s += ai[k] * ai[k];
  }
  const double f = ai[l];
  g = -sign_of(std::sqrt(s), f);
  const double h = f * g - s;
  ai[l] = f - g;
  for (int k = l; k < n; ++k)
    e[k] = ai[k] / h;
  return true;
}

/// Columns up to which the decomposition takes its fused sweeps over tall matrices and can form
/// the fit's sums U^T b on the way.
constexpr int kFitSumColumns = 8;

}  // namespace zel::harmonic::detail
