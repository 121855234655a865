// The decomposition built from its steps, and the least-squares solve with its factors.

#include "zel/harmonic/svd.hpp"

#include <type_traits>

#include "zel/harmonic/internal/pending_rotations.hpp"
#include "zel/harmonic/internal/svd_bidiagonal.hpp"
#include "zel/harmonic/internal/svd_common.hpp"
#include "zel/harmonic/internal/svd_diagonalise.hpp"
#include "zel/harmonic/internal/svd_for_fit.hpp"
#include "zel/harmonic/internal/svd_tall.hpp"

namespace zel::harmonic {
namespace {

using detail::RowView;

/// A = U diag(w) V^T in four phases: reduction to bidiagonal form (fused sweeps for tall
/// matrices of few columns), accumulation of V, accumulation of U, diagonalisation. With rhs,
/// also sums[j] = sum_i U[i][j] rhs[i] in row order, formed in the last sweep over U when there
/// is one that can take them; returns whether it did.
bool decompose(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v,
               const double* first_column_scale, const ZELVec<double>* rhs, double* sums) {
  const int m = a.rows();
  const int n = a.cols();
  const RowView u{a.data(), n};
  // e[i] is the superdiagonal element coupling columns i-1 and i (e[0] stays 0); during the
  // reduction e[l..n-1] also holds the scaled Householder row vector.
  ZELVec<double> e(n);

  const bool tall = detail::takes_tall_sweeps(m, n);
  const double anorm = tall ? detail::reduce_to_bidiagonal_tall(u, w, e, m, n, first_column_scale)
                            : detail::reduce_to_bidiagonal(u, w, e, m, n);
  detail::accumulate_v(u, e, v, n);
  if (tall) {
    detail::accumulate_u_tall(u, w, m, n);
  } else {
    detail::accumulate_u(u, w, m, n);
  }

  detail::PendingRotations rotations(m, n);
  detail::Diagonalisation d{w, e, anorm, u, m, v, n, rotations};
  detail::diagonalise(d);
  if (rhs != nullptr && rotations.apply_and_sum(u, m, *rhs, sums)) return true;
  rotations.apply(u, m);
  return false;
}

/// x = V diag(w+) t from t = U^T b in tmp, which then holds diag(w+) U^T b.
void solve_from_sums(const ZELVec<double>& w, const ZELMat<double>& v, int n, ZELVec<double>& tmp,
                     ZELVec<double>& x) {
  for (int j = 0; j < n; ++j)
    tmp[j] = w[j] != 0.0 ? tmp[j] / w[j] : 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int k = 0; k < n; ++k)
      s += v[j][k] * tmp[k];
    x[j] = s;
  }
}

/// tmp[j0 + c] = sum_{i=0}^{m-1} u[i][j0 + c] b[i] for c < B, in one sweep over the rows, each
/// column summing in row order in its own accumulator.
template <int B>
void column_sums(const detail::Rows<const double>& rows, int m, int j0, const ZELVec<double>& b,
                 ZELVec<double>& tmp) {
  double s[B] = {};
  for (int i = 0; i < m; ++i) {
    const double* const ui = rows[i];
    const double bi = b[i];
    for (int c = 0; c < B; ++c)
      s[c] += ui[j0 + c] * bi;
  }
  for (int c = 0; c < B; ++c)
    tmp[j0 + c] = s[c];
}

}  // namespace

double safehypot(double a, double b) {
  return detail::hypot_safe(a, b);
}

void svdcmp(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v) {
  decompose(a, w, v, nullptr, nullptr, nullptr);
}

void svdsolve(const ZELMat<double>& u, const ZELVec<double>& w, const ZELMat<double>& v,
              const ZELVec<double>& b, ZELVec<double>& x) {
  const int m = u.rows();
  const int n = u.cols();
  ZELVec<double> tmp(n);
  // tmp = U^T b, four columns per sweep over the rows.
  const detail::Rows<const double> rows{u.data(), n};
  for (int j0 = 0; j0 < n; j0 += 4) {
    switch (n - j0) {
      case 1:
        column_sums<1>(rows, m, j0, b, tmp);
        break;
      case 2:
        column_sums<2>(rows, m, j0, b, tmp);
        break;
      case 3:
        column_sums<3>(rows, m, j0, b, tmp);
        break;
      default:
        column_sums<4>(rows, m, j0, b, tmp);
        break;
    }
  }
  solve_from_sums(w, v, n, tmp, x);
}

namespace detail {

bool svdcmp_for_fit(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v,
                    double first_column_scale, const ZELVec<double>& b, double* sums) {
  return decompose(a, w, v, &first_column_scale, sums != nullptr ? &b : nullptr, sums);
}

void solve_with_sums(const ZELVec<double>& w, const ZELMat<double>& v, int n, const double* sums,
                     ZELVec<double>& x) {
  ZELVec<double> tmp(n);
  for (int j = 0; j < n; ++j)
    tmp[j] = sums[j];
  solve_from_sums(w, v, n, tmp, x);
}

}  // namespace detail
}  // namespace zel::harmonic
