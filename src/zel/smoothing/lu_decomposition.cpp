#include "zel/smoothing/lu_decomposition.hpp"

#include <cmath>

#include "zel/core/exc_zel.hpp"

namespace zel::smoothing {

namespace {

// Stands in for a zero pivot so that the decomposition can go on.
constexpr double kTinyPivot = 1e-20;

// Implicit row scaling: vv[i] = 1 / max_j |a[i][j]| (the first of equal maxima). Throws ExcZel
// "Singular matrix in routine ludcmp" at the first row of zeros, before anything else changes.
void row_scales(const ZELMat<double>& a, ZELVec<double>& vv) {
  const int n = a.rows();
  for (int i = 0; i < n; ++i) {
    const double* row = a[i];
    double big = 0.0;
    for (int j = 0; j < n; ++j) {
      const double temp = std::fabs(row[j]);
      if (temp > big) big = temp;
    }
    if (big == 0.0) ThrowNumericError("Singular matrix in routine ludcmp");
    vv[i] = 1.0 / big;
  }
}

// Column j of Crout's method: U[i][j] = A[i][j] - sum_{k<i} L[i][k] U[k][j] for i < j, then the
// same sums over k < j for i >= j (not yet divided by the pivot), terms subtracted in increasing
// k. Returns the pivot row: the largest vv[i] |a[i][j]|, i >= j, the later row winning a tie;
// `imax` (the previous column's pivot row) stays when no value reaches 0, as with NaN.
int eliminate_column(ZELMat<double>& a, const ZELVec<double>& vv, int j, int imax) {
  const int n = a.rows();
  for (int i = 0; i < j; ++i) {
    double* ai = a[i];
    double sum = ai[j];
    for (int k = 0; k < i; ++k)
      sum = sum - ai[k] * a[k][j];
    ai[j] = sum;
  }
  double big = 0.0;
  for (int i = j; i < n; ++i) {
    double* ai = a[i];
    double sum = ai[j];
    for (int k = 0; k < j; ++k)
      sum = sum - ai[k] * a[k][j];
    ai[j] = sum;
    const double dum = vv[i] * std::fabs(sum);
    if (dum >= big) {
      big = dum;
      imax = i;
    }
  }
  return imax;
}

void exchange_rows(ZELMat<double>& a, int r, int s) {
  double* row_r = a[r];
  double* row_s = a[s];
  for (int k = 0; k < a.rows(); ++k) {
    const double dum = row_r[k];
    row_r[k] = row_s[k];
    row_s[k] = dum;
  }
}

}  // namespace

void ludcmp(ZELMat<double>& a, ZELVec<int>& indx, double& d) {
  const int n = a.rows();
  ZELVec<double> vv(n);
  d = 1.0;
  row_scales(a, vv);
  int imax = 0;
  for (int j = 0; j < n; ++j) {
    imax = eliminate_column(a, vv, j, imax);
    if (j != imax) {
      exchange_rows(a, imax, j);
      d = -d;
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = kTinyPivot;
    // The multipliers of L: the column below the pivot divided by it.
    if (j != n - 1) {
      const double dum = 1.0 / a[j][j];
      for (int i = j + 1; i < n; ++i)
        a[i][j] = a[i][j] * dum;
    }
  }
}

void lusolve(const ZELMat<double>& a, const ZELVec<int>& indx, ZELVec<double>& b) {
  const int n = a.rows();
  // ii - 1 is the index of the first non-zero element of the permuted b (0: none yet);
  // forward substitution starts there, which skips leading zeros of the right-hand side.
  int ii = 0;
  for (int i = 0; i < n; ++i) {
    const int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii != 0) {
      const double* ai = a[i];
      for (int j = ii - 1; j < i; ++j)
        sum = sum - ai[j] * b[j];
    } else if (sum != 0.0) {
      ii = i + 1;
    }
    b[i] = sum;
  }
  for (int i = n - 1; i >= 0; --i) {
    const double* ai = a[i];
    double sum = b[i];
    for (int j = i + 1; j < n; ++j)
      sum = sum - ai[j] * b[j];
    b[i] = sum / ai[i];
  }
}

}  // namespace zel::smoothing
