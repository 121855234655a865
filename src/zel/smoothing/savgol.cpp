#include "zel/smoothing/savgol.hpp"

#include <cstdint>

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/smoothing/internal/normal_matrix.hpp"
#include "zel/smoothing/lu_decomposition.hpp"

namespace zel::smoothing {

namespace {

// Rejects np < nl + nr + 1, nl < 0, nr < 0, ld < 0, ld > m and nl + nr < m with
// "bad args in savgol"; the window is formed in 64 bits, so that nl + nr + 1 cannot overflow.
void check_arguments(int np, int nl, int nr, int ld, int m) {
  const std::int64_t window = static_cast<std::int64_t>(nl) + nr;
  if (np < window + 1 || nl < 0 || nr < 0 || ld < 0 || ld > m || window < m) {
    ThrowNumericError("bad args in savgol");
  }
}

// b = row ld of the inverse of the decomposed normal matrix: the solution of A b = e_ld.
void solve_unit_row(const ZELMat<double>& a, const ZELVec<int>& indx, ZELVec<double>& b, int ld) {
  for (int j = 0; j < b.size(); ++j)
    b[j] = 0.0;
  b[ld] = 1.0;
  lusolve(a, indx, b);
}

// w_k = sum_{p=0..m} b[p] k^p (k^p as the running product fac = fac·k, summed from p = 0 up) for
// k = -nl ... nr, stored at c[(np - k) mod np]: -k for k <= 0, np - k for k > 0. The slots
// nl+1 ... np-nr-1 belong to no offset and are set to 0.
void write_coefficients(ZELVec<double>& c, const ZELVec<double>& b, int np, int nl, int nr, int m) {
  for (std::int64_t j = static_cast<std::int64_t>(nl) + 1; j < np - nr; ++j)
    c[static_cast<int>(j)] = 0.0;
  for (int k = -nl; k <= nr; ++k) {
    const double x = static_cast<double>(k);
    double sum = b[0];
    double fac = 1.0;
    for (int p = 1; p <= m; ++p) {
      fac = fac * x;
      sum = sum + b[p] * fac;
    }
    c[k <= 0 ? -k : np - k] = sum;
  }
}

}  // namespace

void savgol(ZELVec<double>& c, int np, int nl, int nr, int ld, int m) {
  check_arguments(np, nl, nr, ld, m);
  // Here 0 <= m <= nl + nr < np, so m + 1 fits an int; the matrix allocation fails with
  // std::bad_alloc unless (m+1)^2 fits too, which keeps 2m and every index below in range.
  const int n = m + 1;
  ZELMat<double> a(n, n);
  ZELVec<int> indx(n);
  ZELVec<double> b(n);
  // a[i][j] = sum over the window offsets k of k^(i+j), 0^0 = 1.
  detail::fill_normal_matrix(a, nl, nr, m);
  double d = 0.0;
  ludcmp(a, indx, d);
  solve_unit_row(a, indx, b, ld);
  write_coefficients(c, b, np, nl, nr, m);
}

}  // namespace zel::smoothing
