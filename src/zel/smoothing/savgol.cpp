#include "zel/smoothing/savgol.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/smoothing/lu_decomposition.hpp"

namespace ZEL {

namespace {

// Cells of the powers table: rows k = 1 ... kept for both sides of the window.
constexpr int kTableCells = 4096;
// Scratch up to this many cells lives on the stack.
constexpr int kStackCells = 1024;

// row[j] = k^j for j = 0 ... top, k >= 1, and row[top+1 ... stride-1] = 0.
// With k = 2^t·o, o odd, k^j is a double exactly while o^j < 2^53 (and far from overflow);
// then the running product k·k·…·k is exact, and std::pow, whose error stays under one ulp, returns
// that same double. From the first power past either limit on, the terms come from std::pow.
void FillPowers(double* row, int k, int top, int stride) {
  constexpr double kExactOdd = 9007199254740992.0;  // 2^53
  constexpr double kRange = 0x1p1000;
  int odd = k;
  while (odd % 2 == 0)
    odd /= 2;
  const double x = static_cast<double>(k);
  const double o = static_cast<double>(odd);
  double power = 1.0;
  double oddPower = 1.0;
  int j = 0;
  for (; j <= top && oddPower < kExactOdd && power < kRange; ++j) {
    row[j] = power;
    power = power * x;
    oddPower = oddPower * o;
  }
  for (; j <= top; ++j)
    row[j] = std::pow(x, static_cast<double>(j));
  for (; j < stride; ++j)
    row[j] = 0.0;
}

// s[j] += row[j] for each of `count` rows of `stride` cells, row after row; with `negative` the
// rows hold the powers of k and the terms are those of -k: (-k)^j = -(k^j) for odd j, also as
// std::pow rounds it, and s - t is s + (-t). L sums at a time stay in registers; stride is a
// multiple of L (an even L).
template <int L>
void AddRows(double* s, const double* rows, int count, int stride, bool negative) {
  for (int j0 = 0; j0 < stride; j0 += L) {
    double acc[L];
    for (int i = 0; i < L; ++i)
      acc[i] = s[j0 + i];
    const double* row = rows + j0;
    if (negative) {
      for (int r = 0; r < count; ++r, row += stride)
        for (int i = 0; i < L; i += 2) {
          acc[i] = acc[i] + row[i];
          acc[i + 1] = acc[i + 1] - row[i + 1];
        }
    } else {
      for (int r = 0; r < count; ++r, row += stride)
        for (int i = 0; i < L; ++i)
          acc[i] = acc[i] + row[i];
    }
    for (int i = 0; i < L; ++i)
      s[j0 + i] = acc[i];
  }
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
  // k = 1 ... nr, then -1 ... -nl. The powers of k = 1 ... tableRows serve both sides; farther
  // rows are made again, tableRows at a time, for each side.
  const int top = 2 * m;
  const int lanes = top < 4 ? 4 : top < 8 ? 8 : 16;
  const int stride = (top + lanes) / lanes * lanes;  // top + 1 rounded up to whole lanes
  const int far = std::max(nl, nr);
  const int tableRows = std::min(far, std::max(1, kTableCells / stride));
  const int chunkRows = far > tableRows ? tableRows : 0;
  const int cells = stride * (1 + tableRows + chunkRows);
  double local[kStackCells];
  std::unique_ptr<double[]> heap;
  if (cells > kStackCells) heap.reset(new double[static_cast<std::size_t>(cells)]);
  double* const s = heap ? heap.get() : local;
  double* const table = s + stride;
  double* const chunk = table + static_cast<std::ptrdiff_t>(tableRows) * stride;

  s[0] = 1.0;
  for (int j = 1; j < stride; ++j)
    s[j] = 0.0;
  for (int k = 1; k <= tableRows; ++k)
    FillPowers(table + static_cast<std::ptrdiff_t>(k - 1) * stride, k, top, stride);
  const auto addRows = [&](const double* rows, int count, bool negative) {
    switch (lanes) {
      case 4:
        AddRows<4>(s, rows, count, stride, negative);
        break;
      case 8:
        AddRows<8>(s, rows, count, stride, negative);
        break;
      default:
        AddRows<16>(s, rows, count, stride, negative);
        break;
    }
  };
  const auto addSide = [&](int count, bool negative) {
    addRows(table, std::min(count, tableRows), negative);
    for (int done = tableRows; done < count;) {
      const int rows = std::min(chunkRows, count - done);
      for (int r = 0; r < rows; ++r)
        FillPowers(chunk + static_cast<std::ptrdiff_t>(r) * stride, done + 1 + r, top, stride);
      addRows(chunk, rows, negative);
      done += rows;
    }
  };
  addSide(nr, false);
  addSide(nl, true);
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
