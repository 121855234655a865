#pragma once
// The steps of the Golub-Reinsch decomposition A = U diag(w) V^T of an m x n matrix held in a
// (row-major, one block): reduction to bidiagonal form, accumulation of V and of U, and the
// diagonalisation of the bidiagonal form by implicitly shifted QR sweeps. Every sum runs from
// 0.0 in increasing index order.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/internal/pending_rotations.hpp"
#include "zel/harmonic/internal/svd_common.hpp"

namespace zel::harmonic::detail {

/// Phase 1, Householder reduction to upper bidiagonal form, for any shape. For i = 0..n-1: a
/// column reflection zeroes a[i+1..m-1][i] and leaves w[i] = scale g, a row reflection zeroes
/// a[i][i+2..n-1] and leaves e[i+1]; the reflection vectors stay in a. Returns the norm bound
/// B = max_i (|w[i]| + |e[i]|).
double reduce_to_bidiagonal(const RowView& a, ZELVec<double>& w, ZELVec<double>& e, int m, int n);

/// Phase 2: V = the product of the right-hand reflections stored in the rows of a, last one
/// first: v[j][i] = (a[i][j] / a[i][l]) / g, then for each column j >= l of V,
/// t = sum_{k=l}^{n-1} a[i][k] v[k][j] and v[k][j] += t v[k][i] (l = i + 1, g = e[i + 1]).
void accumulate_v(const RowView& a, const ZELVec<double>& e, ZELMat<double>& v, int n);

/// Phase 3 for any shape: a becomes U, the product of the left-hand reflections stored in its
/// columns, for i = min(m, n)-1 down to 0: with g = 1/w[i], t = sum_{k=i+1}^{m-1} a[k][i] a[k][j],
/// q = (t / a[i][i]) g and a[k][j] += q a[k][i] for k >= i; then a[k][i] = a[k][i] g (or 0
/// when w[i] = 0) and a[i][i] += 1.
void accumulate_u(const RowView& a, const ZELVec<double>& w, int m, int n);

/// The bidiagonal form being diagonalised (w on the diagonal, e above it, e[0] = 0), the norm
/// bound of its negligibility tests, and the factors its rotations update: the m x n U (through
/// kept rotations) and the n x n V.
struct Diagonalisation {
  ZELVec<double>& w;
  ZELVec<double>& e;
  double anorm;
  RowView u;
  int m;
  ZELMat<double>& v;
  int n;
  PendingRotations& rotations;
};

/// Phase 4: implicitly shifted QR sweeps, one singular value at a time from the bottom, until
/// every e[k] is negligible; each converged w[k] is made non-negative (negating column k of V).
/// Throws ExcZel "no convergence in 30 svdcmp iterations" when w[k] is not converged after 29
/// sweeps, having first applied the kept rotations.
void diagonalise(Diagonalisation& d);

}  // namespace zel::harmonic::detail
