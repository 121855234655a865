#include "zel/stats/internal/streaming_qr.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace zel::stats::detail {

namespace {

// sum x_i^2 over [0, n), four partial sums in a fixed order (so independent of the machine).
double sum_of_squares(const double* x, std::size_t n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += x[i] * x[i];
    s1 += x[i + 1] * x[i + 1];
    s2 += x[i + 2] * x[i + 2];
    s3 += x[i + 3] * x[i + 3];
  }
  for (; i < n; ++i)
    s0 += x[i] * x[i];
  return (s0 + s1) + (s2 + s3);
}

// sum x_i y_i over [0, n), four partial sums in a fixed order.
double dot(const double* x, const double* y, std::size_t n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += x[i] * y[i];
    s1 += x[i + 1] * y[i + 1];
    s2 += x[i + 2] * y[i + 2];
    s3 += x[i + 3] * y[i + 3];
  }
  for (; i < n; ++i)
    s0 += x[i] * y[i];
  return (s0 + s1) + (s2 + s3);
}

// ||(r, x_0, ..., x_{n-1})||_2 by the plain sum of squares, or, when that sum is small enough
// for squares to have underflowed, scaled by the largest magnitude b: b sqrt((r/b)^2 + sum
// (x_i/b)^2). Entries are bounded by sqrt(rows seen) in the callers, so nothing overflows.
double column_norm(double r, const double* x, std::size_t n) {
  constexpr double kSmall = 0x1p-600;
  const double ss = sum_of_squares(x, n) + r * r;
  if (ss >= kSmall) return std::sqrt(ss);
  double big = std::fabs(r);
  for (std::size_t i = 0; i < n; ++i)
    big = std::max(big, std::fabs(x[i]));
  if (big == 0) return 0;
  double scaled = (r / big) * (r / big);
  for (std::size_t i = 0; i < n; ++i)
    scaled += (x[i] / big) * (x[i] / big);
  return big * std::sqrt(scaled);
}

}  // namespace

StreamingQr::StreamingQr(std::size_t columns) : columns_(columns) {
  if (columns > std::numeric_limits<std::size_t>::max() / sizeof(double) / columns) {
    throw std::bad_alloc();
  }
  r_.assign(columns * columns, 0.0);
  chunk_.assign(columns * kChunkRows, 0.0);
}

// Column j of [R; chunk]: x = (R[j][j], a_0..a_{rows-1}) with a = chunk column j. The reflector
// H = I - tau v v' with v = (1, a / (x_0 - beta)), beta = -sign(x_0) ||x||, tau = (beta - x_0) /
// beta maps x to beta e_0 (x_0 - beta has no cancellation). Applied to each later column c:
// w = R[j][c] + v'a_c, R[j][c] -= tau w, a_c -= tau w v. A zero x needs no reflector. v is formed
// (not folded into the products) so that a chunk of tiny entries keeps its products in range.
void StreamingQr::merge(std::size_t rows) {
  const std::size_t nc = columns_;
  for (std::size_t j = 0; j < nc; ++j) {
    double* a = chunk_column(j);
    const double x0 = r_[j * nc + j];
    const double norm = column_norm(x0, a, rows);
    if (norm == 0) continue;  // a zero column: H = I
    const double beta = -std::copysign(norm, x0);
    const double tau = (beta - x0) / beta;
    const double scale = 1 / (x0 - beta);
    for (std::size_t i = 0; i < rows; ++i)
      a[i] *= scale;
    r_[j * nc + j] = beta;
    for (std::size_t c = j + 1; c < nc; ++c) {
      double* ac = chunk_column(c);
      const double tw = tau * (r_[j * nc + c] + dot(a, ac, rows));
      r_[j * nc + c] -= tw;
      for (std::size_t i = 0; i < rows; ++i)
        ac[i] -= tw * a[i];
    }
  }
}

}  // namespace zel::stats::detail
