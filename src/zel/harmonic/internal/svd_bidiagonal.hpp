#pragma once
// Phases 1 to 3 of the decomposition for any shape: reduction to bidiagonal form and the
// accumulation of V and U, one sweep over the rows per operation. Independent column sums and
// updates run in blocks of columns (for_column_blocks), each column with its own accumulator.

#include <cmath>

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/internal/svd_common.hpp"

namespace zel::harmonic::detail {

/// Column Householder reflection of columns j0..j0+B-1: t_j = sum_{k=i}^{m-1} a[k][j] a[k][i],
/// then a[k][j] += (t_j / h) a[k][i] for k = i..m-1. With kRescale (the last block) the same
/// sweep then sets a[k][i] = scale a[k][i], once the row's updates have read it.
template <int B, bool kRescale>
inline void reflect_columns(const RowView& a, int i, int m, int j0, double h, double scale) {
  double t[B] = {};
  for (int k = i; k < m; ++k) {
    const double* const ak = a[k];
    const double aki = ak[i];
    for (int b = 0; b < B; ++b)
      t[b] += ak[j0 + b] * aki;
  }
  double q[B];
  for (int b = 0; b < B; ++b)
    q[b] = t[b] / h;
  for (int k = i; k < m; ++k) {
    double* const ak = a[k];
    const double aki = ak[i];
    for (int b = 0; b < B; ++b)
      ak[j0 + b] += q[b] * aki;
    if constexpr (kRescale) ak[i] = scale * aki;
  }
}

/// Right-hand accumulation into columns j0..j0+B-1 of V: t_j = sum_{k=l}^{n-1} a[i][k] v[k][j],
/// then v[k][j] += t_j v[k][i] for k = l..n-1.
template <int B>
inline void accumulate_right(ZELMat<double>& v, const double* ai, int i, int l, int n, int j0) {
  double t[B] = {};
  for (int k = l; k < n; ++k) {
    const double* const vk = v[k];
    const double aik = ai[k];
    for (int b = 0; b < B; ++b)
      t[b] += aik * vk[j0 + b];
  }
  for (int k = l; k < n; ++k) {
    double* const vk = v[k];
    const double vki = vk[i];
    for (int b = 0; b < B; ++b)
      vk[j0 + b] += t[b] * vki;
  }
}

/// Left-hand accumulation into columns j0..j0+B-1: t_j = sum_{k=l}^{m-1} a[k][i] a[k][j],
/// q_j = (t_j / a[i][i]) g, then a[k][j] += q_j a[k][i] for k = i..m-1. With kScale (the last
/// block) the same sweep then sets a[k][i] = a[k][i] g, once the row's updates have read it.
template <int B, bool kScale>
inline void accumulate_left(const RowView& a, int i, int l, int m, int j0, double g) {
  double t[B] = {};
  for (int k = l; k < m; ++k) {
    const double* const ak = a[k];
    const double aki = ak[i];
    for (int b = 0; b < B; ++b)
      t[b] += aki * ak[j0 + b];
  }
  double q[B];
  for (int b = 0; b < B; ++b)
    q[b] = (t[b] / a[i][i]) * g;
  for (int k = i; k < m; ++k) {
    double* const ak = a[k];
    const double aki = ak[i];
    for (int b = 0; b < B; ++b)
      ak[j0 + b] += q[b] * aki;
    if constexpr (kScale) ak[i] = aki * g;
  }
}

/// Scalars of the reduction that carry over from one column to the next; column_scale is
/// sum_{k=i}^{m-1} |a[k][i]| of the next column when the row reflection's sweep over rows
/// i..m-1 has already formed it (in the same order).
struct Reduction {
  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  double column_scale = 0.0;
  bool have_column_scale = false;
};

/// Column i's reflection (i < m, scale and g 0 on entry): scale = sum_{k=i}^{m-1} |a[k][i]|;
/// when it is not 0, a[k][i] = a[k][i] / scale, s = sum a[k][i]^2, f = a[i][i],
/// g = -sign(sqrt(s), f), h = f g - s, a[i][i] = f - g, every column j > i reflected
/// (reflect_columns) and a[k][i] = scale a[k][i].
inline void reduce_column(const RowView& a, int i, int m, int n, Reduction& st) {
  const int l = i + 1;
  if (st.have_column_scale) {
    st.scale = st.column_scale;
  } else {
    for (int k = i; k < m; ++k)
      st.scale += std::fabs(a[k][i]);
  }
  if (st.scale == 0.0) return;
  double s = 0.0;
  for (int k = i; k < m; ++k) {
    a[k][i] = a[k][i] / st.scale;
    s += a[k][i] * a[k][i];
  }
  const double f = a[i][i];
  st.g = -sign_of(std::sqrt(s), f);
  const double h = f * st.g - s;
  a[i][i] = f - st.g;
  if (l < n) {
    const int last = last_column_block(l, n);
    for_column_blocks(l, n, [&](auto width, int j0) {
      if (j0 == last) {
        reflect_columns<decltype(width)::value, true>(a, i, m, j0, h, st.scale);
      } else {
        reflect_columns<decltype(width)::value, false>(a, i, m, j0, h, st.scale);
      }
    });
  } else {
    for (int k = i; k < m; ++k)
      a[k][i] = st.scale * a[k][i];
  }
}

/// Row i's reflection over columns l = i+1..n-1 (scale and g 0 on entry): form_row_reflection,
/// then for each row j >= l, t = sum_{k=l}^{n-1} a[j][k] a[i][k] and a[j][k] += t e[k] (that
/// sweep also forming the next column's sum of |a[j][l]|), then a[i][k] = scale a[i][k].
inline void reduce_row(const RowView& a, ZELVec<double>& e, int i, int m, int n, Reduction& st) {
  const int l = i + 1;
  double* const ai = a[i];
  if (!form_row_reflection(ai, e, l, n, st.scale, st.g)) return;
  st.column_scale = 0.0;
  for (int j = l; j < m; ++j) {
    double* const aj = a[j];
    double t = 0.0;
    for (int k = l; k < n; ++k)
      t += aj[k] * ai[k];
    for (int k = l; k < n; ++k)
      aj[k] += t * e[k];
    st.column_scale += std::fabs(aj[l]);
  }
  st.have_column_scale = true;
  for (int k = l; k < n; ++k)
    ai[k] = st.scale * ai[k];
}

/// Phase 1, Householder reduction to upper bidiagonal form, for any shape. For i = 0..n-1: a
/// column reflection zeroes a[i+1..m-1][i] and leaves w[i] = scale g, a row reflection zeroes
/// a[i][i+2..n-1] and leaves e[i+1]; the reflection vectors stay in a. Returns the norm bound
/// B = max_i (|w[i]| + |e[i]|).
inline double reduce_to_bidiagonal(const RowView& a, ZELVec<double>& w, ZELVec<double>& e, int m,
                                   int n) {
  Reduction st;
  for (int i = 0; i < n; ++i) {
    const int l = i + 1;
    e[i] = st.scale * st.g;
    st.g = 0.0;
    st.scale = 0.0;
    if (i < m) reduce_column(a, i, m, n, st);
    st.have_column_scale = false;
    w[i] = st.scale * st.g;
    st.g = 0.0;
    st.scale = 0.0;
    if (i + 1 <= m && l < n) reduce_row(a, e, i, m, n, st);
    st.anorm = max_of(st.anorm, std::fabs(w[i]) + std::fabs(e[i]));
  }
  return st.anorm;
}

/// Phase 2: V = the product of the right-hand reflections stored in the rows of a, last one
/// first: v[j][i] = (a[i][j] / a[i][l]) / g, then for each column j >= l of V,
/// t = sum_{k=l}^{n-1} a[i][k] v[k][j] and v[k][j] += t v[k][i] (l = i + 1, g = e[i + 1]).
inline void accumulate_v(const RowView& a, const ZELVec<double>& e, ZELMat<double>& v, int n) {
  // g is the e[i+1] and l the i+1 of the previous step.
  double g = 0.0;
  int l = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0.0) {
        const double* const ai = a[i];
        for (int j = l; j < n; ++j)
          v[j][i] = (ai[j] / ai[l]) / g;
        for_column_blocks(l, n, [&](auto width, int j0) {
          accumulate_right<decltype(width)::value>(v, ai, i, l, n, j0);
        });
      }
      for (int j = l; j < n; ++j) {
        v[i][j] = 0.0;
        v[j][i] = 0.0;
      }
    }
    v[i][i] = 1.0;
    g = e[i];
    l = i;
  }
}

/// Phase 3 for any shape: a becomes U, the product of the left-hand reflections stored in its
/// columns, for i = min(m, n)-1 down to 0: with g = 1/w[i], t = sum_{k=i+1}^{m-1} a[k][i] a[k][j],
/// q = (t / a[i][i]) g and a[k][j] += q a[k][i] for k >= i; then a[k][i] = a[k][i] g (or 0
/// when w[i] = 0) and a[i][i] += 1.
inline void accumulate_u(const RowView& a, const ZELVec<double>& w, int m, int n) {
  for (int i = (m < n ? m : n) - 1; i >= 0; --i) {
    const int l = i + 1;
    double* const ai = a[i];
    for (int j = l; j < n; ++j)
      ai[j] = 0.0;
    if (w[i] != 0.0) {
      const double g = 1.0 / w[i];
      if (l < n) {
        const int last = last_column_block(l, n);
        for_column_blocks(l, n, [&](auto width, int j0) {
          if (j0 == last) {
            accumulate_left<decltype(width)::value, true>(a, i, l, m, j0, g);
          } else {
            accumulate_left<decltype(width)::value, false>(a, i, l, m, j0, g);
          }
        });
      } else {
        for (int j = i; j < m; ++j)
          a[j][i] = a[j][i] * g;
      }
    } else {
      for (int j = i; j < m; ++j)
        a[j][i] = 0.0;
    }
    a[i][i] = a[i][i] + 1.0;
  }
}

}  // namespace zel::harmonic::detail
