#pragma once
// Reduction to bidiagonal form and accumulation of U for tall matrices of few columns, in fused
// sweeps over the rows. Each element sees the same operations in the same order as in the
// one-sweep-per-step form of svd_bidiagonal.hpp.

#include <cmath>
#include <type_traits>

#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/internal/svd_common.hpp"

namespace zel::harmonic::detail {

/// Whether an m x n matrix takes the fused sweeps: m >= n and n <= kFitSumColumns.
inline bool takes_tall_sweeps(int m, int n) {
  return m >= n && n <= kFitSumColumns;
}

/// Scalars of the reduction that carry over from one column to the next; column_scale is the
/// next column's sum of magnitudes when the previous sweep has formed it.
struct TallReduction {
  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  double column_scale = 0.0;
  bool have_column_scale = false;
};

/// Column i's scale = sum_{k=i}^{m-1} |a[k][i]|, or the sum the previous sweep formed.
template <int I>
double tall_column_scale(const RowView& a, int m, TallReduction& st) {
  double scale = 0.0;
  if (st.have_column_scale) {
    scale = st.column_scale;
  } else {
    for (int k = I; k < m; ++k)
      scale += std::fabs(a[k][I]);
  }
  st.have_column_scale = false;
  return scale;
}

/// a[k][i] = a[k][i] / scale for k = i..m-1, returning s = sum a[k][i]^2 of the quotients. For
/// the last column (i = N - 1) the rows below i are rescaled, a[k][i] = scale a[k][i], in the
/// same sweep.
template <int N, int I>
double tall_normalise_column(const RowView& a, int m, double scale) {
  constexpr int l = I + 1;
  double s = 0.0;
  if constexpr (l == N) {
    {
      double* const ai = a[I];
      ai[I] = ai[I] / scale;
      s += ai[I] * ai[I];
    }
    for (int k = l; k < m; ++k) {
      double* const ak = a[k];
      const double t = ak[I] / scale;
      s += t * t;
      ak[I] = scale * t;
    }
  } else {
    for (int k = I; k < m; ++k) {
      double* const ak = a[k];
      ak[I] = ak[I] / scale;
      s += ak[I] * ak[I];
    }
  }
  return s;
}

/// Column i's reflection: f = a[i][i], g = -sign(sqrt(s), f), h = f g - s, a[i][i] = f - g;
/// q[j] = (sum_{k=i}^{m-1} a[k][j] a[k][i]) / h for j > i, and row i's own update
/// a[i][j] += q[j] a[i][i], a[i][i] = scale a[i][i]. The other rows' updates wait for the
/// fused sweep. Returns g.
template <int N, int I>
double tall_reflect_column(const RowView& a, int m, double scale, double s, double (&q)[N]) {
  constexpr int l = I + 1;
  const double f = a[I][I];
  const double g = -sign_of(std::sqrt(s), f);
  const double h = f * g - s;
  a[I][I] = f - g;
  if constexpr (l == N) {
    a[I][I] = scale * a[I][I];
  } else {
    double t[N] = {};
    for (int k = I; k < m; ++k) {
      const double* const ak = a[k];
      const double aki = ak[I];
      for (int j = l; j < N; ++j)
        t[j] += ak[j] * aki;
    }
    for (int j = l; j < N; ++j)
      q[j] = t[j] / h;
    double* const ai = a[I];
    const double aii = ai[I];
    for (int j = l; j < N; ++j)
      ai[j] += q[j] * aii;
    ai[I] = scale * aii;
  }
  return g;
}

/// One sweep over rows j = i+1..m-1 doing, as asked: column i's update a[j][c] += q[c] a[j][i]
/// and a[j][i] = col_scale a[j][i]; row i's reflection t = sum_k a[j][k] a[i][k],
/// a[j][k] += t e[k] (k > i); and the next column's sum of |a[j][i+1]|, returned.
template <int N, int I, bool kColumn, bool kRow>
double tall_fused_sweep(const RowView& a, const ZELVec<double>& e, int m, const double (&q)[N],
                        double col_scale) {
  constexpr int l = I + 1;
  double ev[N] = {};
  double ar[N] = {};
  for (int k = l; k < N; ++k) {
    ev[k] = e[k];
    ar[k] = a[I][k];
  }
  double sum = 0.0;
  for (int j = l; j < m; ++j) {
    double* const aj = a[j];
    if constexpr (kColumn) {
      const double aji = aj[I];
      for (int c = l; c < N; ++c)
        aj[c] += q[c] * aji;
      aj[I] = col_scale * aji;
    }
    if constexpr (kRow) {
      double t = 0.0;
      for (int k = l; k < N; ++k)
        t += aj[k] * ar[k];
      for (int k = l; k < N; ++k)
        aj[k] += t * ev[k];
    }
    sum += std::fabs(aj[l]);
  }
  return sum;
}

/// Row i's reflection over columns i+1..N-1 (form_row_reflection), the fused sweep that
/// finishes column i's update, makes row i's and forms the next column's scale, then
/// a[i][k] = scale a[i][k].
template <int N, int I>
void tall_row_reflection(const RowView& a, ZELVec<double>& e, int m, const double (&q)[N],
                         double col_scale, bool reflect_column, TallReduction& st) {
  constexpr int l = I + 1;
  double* const ai = a[I];
  const bool reflect_row = form_row_reflection(ai, e, l, N, st.scale, st.g);
  if (reflect_column || reflect_row) {
    if (reflect_column && reflect_row) {
      st.column_scale = tall_fused_sweep<N, I, true, true>(a, e, m, q, col_scale);
    } else if (reflect_column) {
      st.column_scale = tall_fused_sweep<N, I, true, false>(a, e, m, q, col_scale);
    } else {
      st.column_scale = tall_fused_sweep<N, I, false, true>(a, e, m, q, col_scale);
    }
    st.have_column_scale = true;
  }
  if (reflect_row)
    for (int k = l; k < N; ++k)
      ai[k] = st.scale * ai[k];
}

/// Step i of phase 1 with i and the column count known at compile time: e[i] = scale g of the
/// previous step, column i's reflection, w[i] = scale g, row i's reflection,
/// B = max(B, |w[i]| + |e[i]|); then step i + 1.
template <int N, int I>
void reduce_tall_step(const RowView& a, ZELVec<double>& w, ZELVec<double>& e, int m,
                      TallReduction& st) {
  e[I] = st.scale * st.g;
  st.g = 0.0;
  st.scale = tall_column_scale<I>(a, m, st);
  double q[N] = {};
  double col_scale = 0.0;
  const bool reflect_column = st.scale != 0.0;
  if (reflect_column) {
    col_scale = st.scale;
    const double s = tall_normalise_column<N, I>(a, m, st.scale);
    st.g = tall_reflect_column<N, I>(a, m, st.scale, s, q);
  }
  w[I] = st.scale * st.g;
  st.g = 0.0;
  st.scale = 0.0;
  if constexpr (I + 1 < N) tall_row_reflection<N, I>(a, e, m, q, col_scale, reflect_column, st);
  st.anorm = max_of(st.anorm, std::fabs(w[I]) + std::fabs(e[I]));
  if constexpr (I + 1 < N) reduce_tall_step<N, I + 1>(a, w, e, m, st);
}

/// Phase 1 for exactly N columns: the update of column i's reflection and row i's reflection
/// share a sweep (row i is the first one the column update finishes, and a row's row update
/// reads only that row and row i), that sweep also forms the next column's sum of magnitudes,
/// and the last column is rescaled in the sweep that divides it.
template <int N>
double reduce_tall_n(const RowView& a, ZELVec<double>& w, ZELVec<double>& e, int m, int n,
                     const double* first_column_scale) {
  if constexpr (N > 1) {
    if (n < N) return reduce_tall_n<N - 1>(a, w, e, m, n, first_column_scale);
  }
  TallReduction st;
  if (first_column_scale != nullptr) {
    st.column_scale = *first_column_scale;
    st.have_column_scale = true;
  }
  reduce_tall_step<N, 0>(a, w, e, m, st);
  return st.anorm;
}

/// One sweep over rows i..m-1 of phase 3: step i's update (with kScaled, a[k][j] += q[j] a[k][i]
/// for j > i and a[k][i] = a[k][i] ginv; else a[k][i] = 0; plus 1 on the diagonal) fused, with
/// kSums, with step i-1's sums t[j] = sum_k a[k][i-1] a[k][j] for j >= i.
template <int N, int I, bool kScaled, bool kSums>
void accumulate_u_tall_sweep(const RowView& a, int m, const double (&q)[N], double ginv,
                             double (&t)[N]) {
  constexpr int l = I + 1;
  for (int k = I; k < m; ++k) {
    double* const ak = a[k];
    const double aki = ak[I];
    if constexpr (kScaled) {
      for (int j = l; j < N; ++j)
        ak[j] += q[j] * aki;
      ak[I] = aki * ginv;
    } else {
      ak[I] = 0.0;
    }
    if (k == I) ak[I] = ak[I] + 1.0;
    if constexpr (kSums && I > 0) {
      const double akp = ak[I - 1];
      for (int j = I; j < N; ++j)
        t[j] += akp * ak[j];
    }
  }
}

/// Step i of phase 3, fused with step i-1's sums so that the N steps take N sweeps instead of
/// 2N - 1: a row's sums for step i-1 read only what step i has finished in that row. Then
/// q[j] = (t[j] / a[i-1][i-1]) ginv with ginv = 1/w[i-1] sets up step i-1.
template <int N, int I>
void accumulate_u_tall_step(const RowView& a, const ZELVec<double>& w, int m, double (&q)[N],
                            bool scale_column, double ginv) {
  const bool next_sums = I > 0 && w[I - 1] != 0.0;
  if constexpr (I > 0)
    for (int j = I; j < N; ++j)
      a[I - 1][j] = 0.0;
  double t[N] = {};
  if (scale_column) {
    if (next_sums) {
      accumulate_u_tall_sweep<N, I, true, true>(a, m, q, ginv, t);
    } else {
      accumulate_u_tall_sweep<N, I, true, false>(a, m, q, ginv, t);
    }
  } else if (next_sums) {
    accumulate_u_tall_sweep<N, I, false, true>(a, m, q, ginv, t);
  } else {
    accumulate_u_tall_sweep<N, I, false, false>(a, m, q, ginv, t);
  }
  if constexpr (I > 0) {
    scale_column = w[I - 1] != 0.0;
    if (scale_column) {
      ginv = 1.0 / w[I - 1];
      const double app = a[I - 1][I - 1];
      for (int j = I; j < N; ++j)
        q[j] = (t[j] / app) * ginv;
    }
    accumulate_u_tall_step<N, I - 1>(a, w, m, q, scale_column, ginv);
  }
}

template <int N>
void accumulate_u_tall_n(const RowView& a, const ZELVec<double>& w, int m, int n) {
  if constexpr (N > 1) {
    if (n < N) return accumulate_u_tall_n<N - 1>(a, w, m, n);
  }
  double q[N] = {};
  const bool scale_column = w[N - 1] != 0.0;
  const double ginv = scale_column ? 1.0 / w[N - 1] : 0.0;
  accumulate_u_tall_step<N, N - 1>(a, w, m, q, scale_column, ginv);
}

/// Phase 1 (Householder reduction to bidiagonal form, as reduce_to_bidiagonal) of the m x n
/// matrix a, takes_tall_sweeps(m, n). first_column_scale, when not null, is the sum of
/// |a[k][0]| over k = 0 ... m-1 added from 0.0 in row order. Returns the norm bound.
inline double reduce_to_bidiagonal_tall(const RowView& a, ZELVec<double>& w, ZELVec<double>& e,
                                        int m, int n, const double* first_column_scale) {
  return reduce_tall_n<kFitSumColumns>(a, w, e, m, n, first_column_scale);
}

/// Phase 3 (accumulation of the left-hand reflections into U, as accumulate_u) of the m x n
/// matrix a, takes_tall_sweeps(m, n).
inline void accumulate_u_tall(const RowView& a, const ZELVec<double>& w, int m, int n) {
  accumulate_u_tall_n<kFitSumColumns>(a, w, m, n);
}

}  // namespace zel::harmonic::detail
