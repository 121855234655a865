#include "zel/smoothing/savgol.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/smoothing/lu_decomposition.hpp"

namespace ZEL {

namespace {

// s[ipj] += (±k)^ipj for ipj = 0 ... top, k >= 1, the minus sign when `negative`.
// With k = 2^t·o, o odd, k^ipj is a double exactly while o^ipj < 2^53 (and far from overflow);
// then the running product k·k·…·k is exact, and std::pow, whose error stays under one ulp, returns
// that same double. From the first power past either limit on, the terms come from std::pow.
void AddPowers(ZELVec<double>& s, int k, int top, bool negative) {
  constexpr double kExactOdd = 9007199254740992.0;  // 2^53
  constexpr double kRange = 0x1p1000;
  int odd = k;
  while (odd % 2 == 0)
    odd /= 2;
  const double x = static_cast<double>(k);
  const double o = static_cast<double>(odd);
  double power = 1.0;
  double oddPower = 1.0;
  int ipj = 0;
  for (; ipj <= top && oddPower < kExactOdd && power < kRange; ++ipj) {
    s[ipj] += negative && ipj % 2 == 1 ? -power : power;
    power = power * x;
    oddPower = oddPower * o;
  }
  const double base = negative ? -x : x;
  for (; ipj <= top; ++ipj)
    s[ipj] += std::pow(base, static_cast<double>(ipj));
}

}  // namespace

void savgol(ZELVec<double>& c, int np, int nl, int nr, int ld, int m) {
  // In 64 bits, so that nl + nr + 1 cannot overflow.
  const std::int64_t window = static_cast<std::int64_t>(nl) + nr;
  if (np < window + 1 || nl < 0 || nr < 0 || ld < 0 || ld > m || window < m) {
    ThrowNumericError("bad args in savgol");
  }
  // Here 0 <= m <= nl + nr < np, so m + 1 fits an int; the matrix allocation fails with
  // std::bad_alloc unless (m+1)^2 fits too, which keeps 2m and every index below in range.
  const int n = m + 1;
  ZELMat<double> a(n, n);
  ZELVec<int> indx(n);
  ZELVec<double> b(n);

  // Normal matrix of the monomial basis over the window: a[i][j] = sum_k k^(i+j), 0^0 = 1.
  // Every entry with the same i + j = ipj gets the same sum s[ipj], its terms added in the order
  // k = 1 ... nr, then -1 ... -nl.
  const int top = 2 * m;
  ZELVec<double> s(top + 1);
  s[0] = 1.0;
  for (int ipj = 1; ipj <= top; ++ipj)
    s[ipj] = 0.0;
  for (int k = 1; k <= nr; ++k)
    AddPowers(s, k, top, false);
  for (int k = 1; k <= nl; ++k)
    AddPowers(s, k, top, true);
  for (int ipj = 0; ipj <= top; ++ipj) {
    const int mm = std::min(ipj, top - ipj);
    for (int imj = -mm; imj <= mm; imj += 2)
      a[(ipj + imj) / 2][(ipj - imj) / 2] = s[ipj];
  }

  double d = 0.0;
  ludcmp(a, indx, d);

  // Row ld of the inverse normal matrix: solve with the unit vector e_ld.
  for (int j = 0; j < n; ++j)
    b[j] = 0.0;
  b[ld] = 1.0;
  lusolve(a, indx, b);

  // Slots nl+1 ... np-nr-1 belong to no offset; every other slot is written below.
  for (std::int64_t j = static_cast<std::int64_t>(nl) + 1; j < np - nr; ++j)
    c[static_cast<int>(j)] = 0.0;

  // w_k = sum_mm b[mm] k^mm, stored at (np - k) mod np: -k for k <= 0, np - k for k > 0.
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

}  // namespace ZEL
