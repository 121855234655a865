// Gauss-Jordan elimination with full pivoting, step by step as the algorithm reads: choose the
// largest unused element, move it onto the diagonal by a row interchange, normalise its row,
// clear its column in every other row; at the end undo the interchanges as column swaps.

#include "support/reference/fit_gaussj.hpp"

#include <cmath>
#include <utility>

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel_test::reference {

void gaussj(ZELMat<double>& a, ZELMat<double>& b, int n) {
  const int m = b.cols();
  ZELVec<int> indxc(n);  // pivot column of each pass
  ZELVec<int> indxr(n);  // pivot row of each pass
  ZELVec<int> ipiv(n);   // use counter of each column
  for (int j = 0; j < n; ++j)
    ipiv[j] = 0;
  int irow = 0;
  int icol = 0;
  for (int i = 0; i < n; ++i) {
    // 1. big = the largest |a[j][k]| over rows whose counter is not 1 and columns whose counter
    //    is 0, in row-major order; >= hands ties to the later element. With no candidate the
    //    previous pass's pivot stays.
    double big = 0;
    for (int j = 0; j < n; ++j) {
      if (ipiv[j] != 1) {
        for (int k = 0; k < n; ++k) {
          if (ipiv[k] == 0) {
            if (std::fabs(a[j][k]) >= big) {
              big = std::fabs(a[j][k]);
              irow = j;
              icol = k;
            }
          }
        }
      }
    }
    // 2. Count the use of the pivot column.
    ++ipiv[icol];
    // 3. Interchange rows irow and icol of a and b.
    if (irow != icol) {
      for (int l = 0; l < n; ++l)
        std::swap(a[irow][l], a[icol][l]);
      for (int l = 0; l < m; ++l)
        std::swap(b[irow][l], b[icol][l]);
    }
    // 4. Record the pass.
    indxr[i] = irow;
    indxc[i] = icol;
    // 5. A zero pivot is singular.
    if (a[icol][icol] == 0) ThrowNumericError("gaussj: Singular Matrix");
    // 6. pivinv = 1 / pivot; the pivot becomes 1 and its row is scaled by pivinv.
    const double pivinv = 1 / a[icol][icol];
    a[icol][icol] = 1;
    for (int l = 0; l < n; ++l)
      a[icol][l] = a[icol][l] * pivinv;
    for (int l = 0; l < m; ++l)
      b[icol][l] = b[icol][l] * pivinv;
    // 7. Every other row r: d = a[r][icol]; a[r][icol] = 0; row r -= d * pivot row.
    for (int r = 0; r < n; ++r) {
      if (r != icol) {
        const double d = a[r][icol];
        a[r][icol] = 0;
        for (int l = 0; l < n; ++l)
          a[r][l] = a[r][l] - a[icol][l] * d;
        for (int l = 0; l < m; ++l)
          b[r][l] = b[r][l] - b[icol][l] * d;
      }
    }
  }
  // Undo the row interchanges as column interchanges, last pass first.
  for (int l = n - 1; l >= 0; --l) {
    if (indxr[l] != indxc[l]) {
      for (int k = 0; k < n; ++k)
        std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
  }
}

void gaussj(ZELMat<double>& a, ZELMat<double>& b) {
  gaussj(a, b, a.rows());
}

}  // namespace zel_test::reference
