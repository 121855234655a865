#include "zel/fit/gauss_jordan.hpp"

#include <cmath>
#include <utility>

#include "zel/core/exc_zel.hpp"

namespace zel::fit {
namespace {

// Gauss-Jordan elimination with full pivoting on the upper-left n x n block of a and the first
// n rows of b. kN, kM > 0 fix n and b.cols() at compile time; 0 takes them at run time.
//   pass i: pivot (r, c) = argmax |a[j][k]| over unused rows and columns; swap rows r and c;
//   row c *= 1 / a[c][c] with a[c][c] := 1; row j -= a[j][c] * row c with a[j][c] := 0, j != c;
//   at the end the row interchanges are undone as column interchanges, last pass first.
template <int kN, int kM>
void gauss_jordan(ZELMat<double>& a, ZELMat<double>& b, int runtime_n, ZELVec<int>& pivot_columns,
                  ZELVec<int>& pivot_rows, ZELVec<int>& pivot_uses) {
  const int n = kN > 0 ? kN : runtime_n;
  const int m = kM > 0 ? kM : b.cols();
  for (int j = 0; j < n; ++j)
    pivot_uses[j] = 0;
  int irow = 0;
  int icol = 0;
  for (int i = 0; i < n; ++i) {
    // Largest |a[j][k]| over unused rows and columns, row-major; >= gives ties to the later
    // element. When nothing qualifies (all NaN) the previous pivot is kept.
    double big = 0;
    for (int j = 0; j < n; ++j) {
      if (pivot_uses[j] == 1) continue;
      const double* row = a[j];
      for (int k = 0; k < n; ++k) {
        if (pivot_uses[k] == 0 && std::fabs(row[k]) >= big) {
          big = std::fabs(row[k]);
          irow = j;
          icol = k;
        }
      }
    }
    ++pivot_uses[icol];
    // Move the pivot onto the diagonal; columns are put back in order at the end.
    if (irow != icol) {
      for (int l = 0; l < n; ++l)
        std::swap(a[irow][l], a[icol][l]);
      for (int l = 0; l < m; ++l)
        std::swap(b[irow][l], b[icol][l]);
    }
    pivot_rows[i] = irow;
    pivot_columns[i] = icol;
    double* pivot_row = a[icol];
    double* pivot_rhs = b[icol];
    if (pivot_row[icol] == 0) ThrowNumericError("gaussj: Singular Matrix");
    const double pivinv = 1 / pivot_row[icol];
    // The pivot is replaced by 1 before its row is scaled, and the pivot column of every other
    // row by 0 before the row is reduced. Both replacements happen as the element is read, so
    // that no row is read back right after a single element of it was stored.
    for (int l = 0; l < n; ++l)
      pivot_row[l] = (l == icol ? 1.0 : pivot_row[l]) * pivinv;
    for (int l = 0; l < m; ++l)
      pivot_rhs[l] = pivot_rhs[l] * pivinv;
    for (int r = 0; r < n; ++r) {
      if (r == icol) continue;
      double* row = a[r];
      double* rhs = b[r];
      const double d = row[icol];
      for (int l = 0; l < n; ++l)
        row[l] = (l == icol ? 0.0 : row[l]) - pivot_row[l] * d;
      for (int l = 0; l < m; ++l)
        rhs[l] = rhs[l] - pivot_rhs[l] * d;
    }
  }
  // Undo the row interchanges as column interchanges, last pass first.
  for (int l = n - 1; l >= 0; --l) {
    if (pivot_rows[l] != pivot_columns[l]) {
      const int r = pivot_rows[l];
      const int c = pivot_columns[l];
      for (int k = 0; k < n; ++k)
        std::swap(a[k][r], a[k][c]);
    }
  }
}

}  // namespace

void gaussj(ZELMat<double>& a, ZELMat<double>& b) {
  const int n = a.rows();
  ZELVec<int> pivot_columns(n);
  ZELVec<int> pivot_rows(n);
  ZELVec<int> pivot_uses(n);
  gaussj(a, b, n, pivot_columns, pivot_rows, pivot_uses);
}

void gaussj(ZELMat<double>& a, ZELMat<double>& b, int n, ZELVec<int>& pivotColumns,
            ZELVec<int>& pivotRows, ZELVec<int>& pivotUses) {
  // The four-parameter fit's system gets compile-time bounds, so its loops unroll.
  if (n == 4 && b.cols() == 1) {
    gauss_jordan<4, 1>(a, b, n, pivotColumns, pivotRows, pivotUses);
  } else {
    gauss_jordan<0, 0>(a, b, n, pivotColumns, pivotRows, pivotUses);
  }
}

}  // namespace zel::fit
