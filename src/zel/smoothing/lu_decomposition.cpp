#include "zel/smoothing/lu_decomposition.hpp"

#include <cmath>

#include "zel/core/exc_zel.hpp"

namespace zel::smoothing {

namespace {
// Stands in for a zero pivot so that the decomposition can go on.
constexpr double kTinyPivot = 1e-20;
}  // namespace

void ludcmp(ZELMat<double>& a, ZELVec<int>& indx, double& d) {
  const int n = a.rows();
  ZELVec<double> vv(n);  // implicit row scaling: 1 / largest |element| of each row
  d = 1.0;
  int imax = 0;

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

  for (int j = 0; j < n; ++j) {
    // Rows above the diagonal: U[i][j] = A[i][j] - sum_{k<i} L[i][k] U[k][j].
    for (int i = 0; i < j; ++i) {
      double* ai = a[i];
      double sum = ai[j];
      for (int k = 0; k < i; ++k)
        sum = sum - ai[k] * a[k][j];
      ai[j] = sum;
    }
    // Diagonal and below, before division by the pivot; the largest scaled value picks the
    // pivot row, the later row winning a tie.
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
    if (j != imax) {
      double* row_max = a[imax];
      double* row_j = a[j];
      for (int k = 0; k < n; ++k) {
        const double dum = row_max[k];
        row_max[k] = row_j[k];
        row_j[k] = dum;
      }
      d = -d;
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = kTinyPivot;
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
