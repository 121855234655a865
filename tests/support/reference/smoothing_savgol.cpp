/*
 * Computes Savitzky-Golay filter coefficients from the normal equations of a polynomial fit over a
 * window. The matrix of power sums is factored in place with row pivoting, solved for one unit
 * right-hand side, and the resulting polynomial is evaluated at each window offset. lusolve needs
 * the matrix and indx exactly as ludcmp left them.
 */
#include "support/reference/smoothing_savgol.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zel/core/exc_zel.hpp"

namespace zel_test::reference {

void ludcmp(ZELMat<double>& a, ZELVec<int>& indx, double& d) {
  // 1.
  const int n = a.rows();
  ZELVec<double> vv(n);
  d = 1.0;
  int imax = 0;
  // 2.
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    for (int j = 0; j < n; ++j)
      if (std::fabs(a[i][j]) > big) big = std::fabs(a[i][j]);
    if (big == 0.0) ThrowNumericError("Singular matrix in routine ludcmp");
    // Pivots are compared as if the largest entry of each row were 1, so a row with large numbers
    // gains no advantage.
    vv[i] = 1.0 / big;
  }
  // 3.
  for (int j = 0; j < n; ++j) {
    // 3.1
    for (int i = 0; i < j; ++i)
      for (int k = 0; k < i; ++k)
        a[i][j] = a[i][j] - a[i][k] * a[k][j];
    // 3.2
    double big = 0.0;
    for (int i = j; i < n; ++i) {
      for (int k = 0; k < j; ++k)
        a[i][j] = a[i][j] - a[i][k] * a[k][j];
      const double dum = vv[i] * std::fabs(a[i][j]);
      // With >= a later row wins a tie, and imax is set even when all candidates are 0.
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    // 3.3
    if (imax != j) {
      for (int k = 0; k < n; ++k)
        std::swap(a[imax][k], a[j][k]);
      d = -d;
      // Row j is finished and its scale is not read again, so a copy is enough.
      vv[imax] = vv[j];
    }
    // 3.4
    indx[j] = imax;
    // 3.5
    if (a[j][j] == 0.0) a[j][j] = 1e-20;
    // 3.6
    if (j != n - 1) {
      const double dum = 1.0 / a[j][j];
      for (int i = j + 1; i < n; ++i)
        a[i][j] = a[i][j] * dum;
    }
  }
}

void lusolve(const ZELMat<double>& a, const ZELVec<int>& indx, ZELVec<double>& b) {
  // 1.
  const int n = a.rows();
  int ii = 0;
  // 2.
  for (int i = 0; i < n; ++i) {
    const int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    // ii is one more than the index of the first nonzero element, so leading zeros of the
    // right-hand side cost no work.
    if (ii != 0) {
      for (int j = ii - 1; j <= i - 1; ++j)
        sum = sum - a[i][j] * b[j];
    } else if (sum != 0.0) {
      ii = i + 1;
    }
    b[i] = sum;
  }
  // 3.
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n - 1; ++j)
      sum = sum - a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

void savgol(ZELVec<double>& c, int np, int nl, int nr, int ld, int m) {
  // 1. (a negative ld is rejected with the same message)
  if (np < std::int64_t{nl} + nr + 1 || nl < 0 || nr < 0 || ld < 0 || ld > m ||
      std::int64_t{nl} + nr < m) {
    ThrowNumericError("bad args in savgol");
  }
  // 2.
  ZELMat<double> a(m + 1, m + 1);
  ZELVec<int> indx(m + 1);
  ZELVec<double> b(m + 1);
  // 3.
  for (int ipj = 0; ipj <= 2 * m; ++ipj) {
    // This is the term of offset 0, which counts only for power 0.
    double sum = ipj == 0 ? 1.0 : 0.0;
    for (int k = 1; k <= nr; ++k)
      sum += std::pow(static_cast<double>(k), static_cast<double>(ipj));
    for (int k = 1; k <= nl; ++k)
      sum += std::pow(static_cast<double>(-k), static_cast<double>(ipj));
    // An entry depends only on the sum of its indices, so one sum fills an antidiagonal: m = 2 and
    // ipj = 2 fill (0,2), (1,1) and (2,0).
    const int mm = std::min(ipj, 2 * m - ipj);
    for (int imj = -mm; imj <= mm; imj += 2)
      a[(ipj + imj) / 2][(ipj - imj) / 2] = sum;
  }
  // 4.
  double d = 0.0;
  ludcmp(a, indx, d);
  // 5.
  for (int j = 0; j <= m; ++j)
    b[j] = 0.0;
  b[ld] = 1.0;
  lusolve(a, indx, b);
  // 6.
  for (int kk = 0; kk < np; ++kk)
    c[kk] = 0.0;
  // 7.
  for (int k = -nl; k <= nr; ++k) {
    double sum = b[0];
    double fac = 1.0;
    for (int mm = 1; mm <= m; ++mm) {
      fac *= k;
      sum += b[mm] * fac;
    }
    // Coefficients are stored in wrap-around order: offset 0 goes to c[0], -1 to c[1] and +1 to
    // c[np - 1]. The check on np keeps the slots distinct.
    c[(np - k) % np] = sum;
  }
}

}  // namespace zel_test::reference
