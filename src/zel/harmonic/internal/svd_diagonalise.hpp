#pragma once
// Phase 4 of the decomposition: diagonalisation of the bidiagonal form by implicitly shifted QR
// sweeps (Golub-Kahan), with the rotations of U kept back (PendingRotations).

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/internal/pending_rotations.hpp"
#include "zel/harmonic/internal/svd_common.hpp"

namespace zel::harmonic::detail {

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

/// Split search: the largest l <= k with e[l] negligible (the block l..k decouples; cancel
/// false) or with w[l-1] negligible (e[l] must first be cancelled; cancel true). e[0] is 0, so
/// l = 0 always ends the search and w[-1] is never read.
inline int find_split(const Diagonalisation& d, int k, bool& cancel) {
  cancel = false;
  int l = k;
  for (; l >= 0; --l) {
    if (l == 0 || negligible(d.e[l], d.anorm)) break;
    if (negligible(d.w[l - 1], d.anorm)) {
      cancel = true;
      break;
    }
  }
  return l;
}

/// Cancellation of e[l] when w[l-1] is negligible: with c = 0, s = 1 and p = l-1, for
/// i = l..k: f = s e[i], e[i] = c e[i]; stop once f is negligible; else h = hypot(f, w[i]),
/// w[i] = h, c = (1/h) w[i], s = -((1/h) f), and columns p and i of U rotate by (c, s).
inline void cancel_superdiagonal(Diagonalisation& d, int l, int k) {
  const int p = l - 1;
  double c = 0.0;
  double s = 1.0;
  for (int i = l; i <= k; ++i) {
    const double f = s * d.e[i];
    d.e[i] = c * d.e[i];
    if (negligible(f, d.anorm)) break;
    const double g = d.w[i];
    const double h = hypot_safe(f, g);
    d.w[i] = h;
    const double hinv = 1.0 / h;
    c = hinv * g;
    s = -(hinv * f);
    d.rotations.add(d.u, d.m, p, i, c, s);
  }
}

/// The shifted start of a QR sweep over l..k, from the eigenvalue of the bottom 2 x 2 minor
/// closer to z^2 (x = w[l], y = w[k-1], z = w[k], g = e[k-1], h = e[k]):
/// f = ((y - z)(y + z) + (g - h)(g + h)) / (2 h y), then
/// f = ((x - z)(x + z) + h (y / (f + sign(hypot(f, 1), f)) - h)) / x.
inline double shift(const Diagonalisation& d, int l, int k) {
  const double x = d.w[l];
  const double y = d.w[k - 1];
  const double z = d.w[k];
  const double g0 = d.e[k - 1];
  const double h = d.e[k];
  double f = ((y - z) * (y + z) + (g0 - h) * (g0 + h)) / (2.0 * h * y);
  const double g = hypot_safe(f, 1.0);
  f = ((x - z) * (x + z) + h * (y / (f + sign_of(g, f)) - h)) / x;
  return f;
}

/// Columns j and i of every row of V: (p1, p2) -> (p1 c + p2 s, p2 c - p1 s).
inline void rotate_v(Diagonalisation& d, int j, int i, double c, double s) {
  for (int r = 0; r < d.n; ++r) {
    double* const vr = d.v[r];
    const double p1 = vr[j];
    const double p2 = vr[i];
    vr[j] = p1 * c + p2 * s;
    vr[i] = p2 * c - p1 * s;
  }
}

/// One QR sweep over l..k from the shifted start f: for j = l..k-1, i = j+1, a right rotation
/// (of V) and a left rotation (of U) chase the bulge down; then e[l] = 0, e[k] = f, w[k] = x.
inline void qr_sweep(Diagonalisation& d, int l, int k, double f) {
  double x = d.w[l];
  double c = 1.0;
  double s = 1.0;
  for (int j = l; j <= k - 1; ++j) {
    const int i = j + 1;
    double g = d.e[i];
    double y = d.w[i];
    double h = s * g;
    g = c * g;
    double z = hypot_safe(f, h);
    d.e[j] = z;
    c = f / z;
    s = h / z;
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y = y * c;
    rotate_v(d, j, i, c, s);
    z = hypot_safe(f, h);
    d.w[j] = z;
    if (z != 0.0) {
      const double zinv = 1.0 / z;
      c = zinv * f;
      s = zinv * h;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    d.rotations.add(d.u, d.m, j, i, c, s);
  }
  d.e[l] = 0.0;
  d.e[k] = f;
  d.w[k] = x;
}

/// w[k] has converged: a negative value is negated together with column k of V.
inline void make_non_negative(Diagonalisation& d, int k) {
  const double z = d.w[k];
  if (z < 0.0) {
    d.w[k] = -z;
    for (int j = 0; j < d.n; ++j)
      d.v[j][k] = -d.v[j][k];
  }
}

/// Phase 4: implicitly shifted QR sweeps, one singular value at a time from the bottom, until
/// every e[k] is negligible; each converged w[k] is made non-negative (negating column k of V).
/// Throws ExcZel "no convergence in 30 svdcmp iterations" when w[k] is not converged after 29
/// sweeps, having first applied the kept rotations.
inline void diagonalise(Diagonalisation& d) {
  for (int k = d.n - 1; k >= 0; --k) {
    for (int its = 0;; ++its) {
      bool cancel = false;
      const int l = find_split(d, k, cancel);
      if (cancel) cancel_superdiagonal(d, l, k);
      if (l == k) {
        make_non_negative(d, k);
        break;
      }
      if (its == 29) {
        d.rotations.apply(d.u, d.m);
        ThrowNumericError("no convergence in 30 svdcmp iterations");
      }
      qr_sweep(d, l, k, shift(d, l, k));
    }
  }
}

}  // namespace zel::harmonic::detail
