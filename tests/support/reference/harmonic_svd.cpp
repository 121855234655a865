/*
 * Computes a singular value decomposition in place and solves least-squares systems with the
 * factors. The decomposition runs in a fixed order: reduction to bidiagonal form, accumulation of
 * V, accumulation of U, then QR sweeps that drive the superdiagonal e to zero. The reflection
 * vectors stay in a until the accumulation steps consume them, and V must be built before U
 * because building U clears the row parts that V reads.
 */
#include "support/reference/harmonic_svd.hpp"

#include <cmath>

#include "zel/core/exc_zel.hpp"

namespace zel_test::reference {
namespace {

// sign(x, y): |x| when y >= 0 (also for y = -0), else -|x|.
double Sign(double x, double y) {
  return y >= 0.0 ? std::fabs(x) : -std::fabs(x);
}

// max(p, q): q when q > p, else p.
double Max(double p, double q) {
  return q > p ? q : p;
}

// t is negligible when |t| + bound compares equal to bound.
bool Negligible(double t, double bound) {
  // The test is relative to the bound: in double precision with bound 1, a t of 1e-17 vanishes in
  // rounding and counts as zero, while 1e-10 does not.
  return std::fabs(t) + bound == bound;
}

// Phase 1: Householder reduction to upper bidiagonal form; returns the norm bound B.
double Bidiagonalise(ZELMat<double>& a, ZELVec<double>& w, ZELVec<double>& e) {
  const int m = a.rows();
  const int n = a.cols();
  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  for (int i = 0; i < n; ++i) {
    const int l = i + 1;
    // scale and g still hold the row result of the previous pass, so e[i] is the superdiagonal
    // entry that couples w[i - 1] and w[i]; e[0] is 0.
    e[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    if (i < m) {
      for (int k = i; k < m; ++k)
        scale += std::fabs(a[k][i]);
      // Dividing by the sum of magnitudes keeps the squares in range. An all-zero column needs no
      // reflection and leaves w[i] at 0.
      if (scale != 0.0) {
        for (int k = i; k < m; ++k) {
          a[k][i] = a[k][i] / scale;
          s += a[k][i] * a[k][i];
        }
        const double f = a[i][i];
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For a
        // column (3, 4) scale is 7, g is -5/7 and w[i] becomes -5; negative values are turned
        // positive only in phase 4.
        g = -Sign(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][i] = f - g;
        for (int j = l; j < n; ++j) {
          double t = 0.0;
          for (int k = i; k < m; ++k)
            t += a[k][j] * a[k][i];
          const double q = t / h;
          for (int k = i; k < m; ++k)
            a[k][j] += q * a[k][i];
        }
        for (int k = i; k < m; ++k)
          a[k][i] = scale * a[k][i];
      }
    }
    w[i] = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i + 1 <= m && l < n) {
      for (int k = l; k < n; ++k)
        scale += std::fabs(a[i][k]);
      if (scale != 0.0) {
        for (int k = l; k < n; ++k) {
          a[i][k] = a[i][k] / scale;
          s += a[i][k] * a[i][k];
        }
        const double f = a[i][l];
        g = -Sign(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][l] = f - g;
        // The entries of e from l on are not final yet, so they serve as scratch for the scaled
        // row vector until later passes store the real superdiagonal.
        for (int k = l; k < n; ++k)
          e[k] = a[i][k] / h;
        for (int j = l; j < m; ++j) {
          double t = 0.0;
          for (int k = l; k < n; ++k)
            t += a[j][k] * a[i][k];
          for (int k = l; k < n; ++k)
            a[j][k] += t * e[k];
        }
        for (int k = l; k < n; ++k)
          a[i][k] = scale * a[i][k];
      }
    }
    anorm = Max(anorm, std::fabs(w[i]) + std::fabs(e[i]));
  }
  return anorm;
}

// Phase 2: accumulation of the right-hand transformations into V.
void AccumulateV(const ZELMat<double>& a, const ZELVec<double>& e, ZELMat<double>& v) {
  const int n = a.cols();
  double g = 0.0;
  int l = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      // g is e[i + 1] from the pass before; when it is zero there is no reflection to apply. The
      // two separate divisions below avoid an underflow of the product a[i][l] * g.
      if (g != 0.0) {
        for (int j = l; j < n; ++j)
          v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int j = l; j < n; ++j) {
          double t = 0.0;
          for (int k = l; k < n; ++k)
            t += a[i][k] * v[k][j];
          for (int k = l; k < n; ++k)
            v[k][j] += t * v[k][i];
        }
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

// Phase 3: accumulation of the left-hand transformations into a, which becomes U.
void AccumulateU(ZELMat<double>& a, const ZELVec<double>& w) {
  const int m = a.rows();
  const int n = a.cols();
  // The reflections are applied last to first, so each one only has to update the trailing block
  // that is already built.
  for (int i = (m < n ? m : n) - 1; i >= 0; --i) {
    const int l = i + 1;
    double g = w[i];
    for (int j = l; j < n; ++j)
      a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        double t = 0.0;
        for (int k = l; k < m; ++k)
          t += a[k][i] * a[k][j];
        const double q = (t / a[i][i]) * g;
        for (int k = i; k < m; ++k)
          a[k][j] += q * a[k][i];
      }
      for (int j = i; j < m; ++j)
        a[j][i] = a[j][i] * g;
    } else {
      // With w[i] zero there is no reflection to apply, and the column starts as a unit vector
      // once 1 is added on the diagonal.
      for (int j = i; j < m; ++j)
        a[j][i] = 0.0;
    }
    a[i][i] = a[i][i] + 1.0;
  }
}

// Columns p and q of every row of x: (x_p, x_q) -> (x_p c + x_q s, x_q c - x_p s).
void RotateColumns(ZELMat<double>& x, int rows, int p, int q, double c, double s) {
  for (int r = 0; r < rows; ++r) {
    const double p1 = x[r][p];
    const double p2 = x[r][q];
    x[r][p] = p1 * c + p2 * s;
    x[r][q] = p2 * c - p1 * s;
  }
}

// Phase 4: implicitly shifted QR sweeps on the bidiagonal form.
void Diagonalise(ZELMat<double>& a, ZELVec<double>& w, ZELVec<double>& e, ZELMat<double>& v,
                 double anorm) {
  const int m = a.rows();
  const int n = a.cols();
  // Values are settled from the last index down. Each turn of the inner loop either accepts w[k]
  // or performs one QR sweep on the block l..k.
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 0;; ++its) {
      bool cancel = false;
      int l = k;
      for (; l >= 0; --l) {
        // A negligible e[l] splits the block l..k from the rest. Testing l == 0 first also keeps
        // w[l - 1] in range.
        if (l == 0 || Negligible(e[l], anorm)) break;
        if (Negligible(w[l - 1], anorm)) {
          cancel = true;
          break;
        }
      }
      // Here w[l - 1] is negligible but e[l] is not. Rotations of column l - 1 of U with columns l
      // to k remove e[l]; V takes no part.
      if (cancel) {
        const int p = l - 1;
        double c = 0.0;
        double s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * e[i];
          e[i] = c * e[i];
          if (Negligible(f, anorm)) break;
          const double g = w[i];
          const double h = safehypot(f, g);
          w[i] = h;
          c = (1.0 / h) * g;
          s = -((1.0 / h) * f);
          RotateColumns(a, m, p, i, c, s);
        }
      }
      double z = w[k];
      if (l == k) {
        // Negating column k of V together with w[k] leaves the product U diag(w) V^T unchanged.
        if (z < 0.0) {
          w[k] = -z;
          for (int j = 0; j < n; ++j)
            v[j][k] = -v[j][k];
        }
        break;
      }
      // The check comes after the convergence test, so a value that settles on the 29th sweep is
      // still accepted.
      if (its == 29) ThrowNumericError("no convergence in 30 svdcmp iterations");
      double x = w[l];
      const int q = k - 1;
      double y = w[q];
      double g = e[q];
      double h = e[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = safehypot(f, 1.0);
      // The shift comes from the trailing 2 x 2 minor. Sign(g, f) has the sign of f, so the sum in
      // the denominator cannot cancel.
      f = ((x - z) * (x + z) + h * (y / (f + Sign(g, f)) - h)) / x;
      double c = 1.0;
      double s = 1.0;
      for (int j = l; j <= q; ++j) {
        const int i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = safehypot(f, h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        RotateColumns(v, n, j, i, c, s);
        z = safehypot(f, h);
        w[j] = z;
        // When z is zero any rotation would do, so c and s keep their values instead of being
        // divided by zero.
        if (z != 0.0) {
          c = (1.0 / z) * f;
          s = (1.0 / z) * h;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        RotateColumns(a, m, j, i, c, s);
      }
      // e[l] was only scratch for the first rotation of the sweep; the remaining coupling moves to
      // e[k], which the next turn tests again.
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
}

}  // namespace

// Factoring out the larger magnitude keeps the squares from overflowing: for 3e200 and 4e200 the
// result is sqrt(0.75^2 + 1) * 4e200 = 5e200.
double safehypot(double a, double b) {
  const double p = std::fabs(a);
  const double q = std::fabs(b);
  if (p > q) return std::sqrt((q / p) * (q / p) + 1.0) * p;
  if (q != 0.0) return std::sqrt((p / q) * (p / q) + 1.0) * q;
  return 0.0;
}

// The caller must size w to a.cols() and v to a.cols() squared, since the phases index them
// without resizing.
void svdcmp(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v) {
  ZELVec<double> e(a.cols());
  const double anorm = Bidiagonalise(a, w, e);
  AccumulateV(a, e, v);
  AccumulateU(a, w);
  Diagonalise(a, w, e, v, anorm);
}

void svdsolve(const ZELMat<double>& u, const ZELVec<double>& w, const ZELMat<double>& v,
              const ZELVec<double>& b, ZELVec<double>& x) {
  const int m = u.rows();
  const int n = u.cols();
  ZELVec<double> tmp(n);
  for (int j = 0; j < n; ++j) {
    double t = 0.0;
    // Directions with a zero singular value contribute nothing, which gives the smallest-norm
    // solution of a rank-deficient system. Callers therefore zero tiny values beforehand.
    if (w[j] != 0.0) {
      double s = 0.0;
      for (int i = 0; i < m; ++i)
        s += u[i][j] * b[i];
      t = s / w[j];
    }
    tmp[j] = t;
  }
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int k = 0; k < n; ++k)
      s += v[j][k] * tmp[k];
    x[j] = s;
  }
}

}  // namespace zel_test::reference
