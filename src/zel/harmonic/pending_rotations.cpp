#include "zel/harmonic/internal/pending_rotations.hpp"

namespace zel::harmonic::detail {

bool PendingRotations::apply_and_sum(const RowView& a, int m, const ZELVec<double>& b,
                                     double* sums) {
  if (count_ == 0 || cols_ > kCopyColumns) return false;
  for (int r0 = 0; r0 < m; r0 += kRows)
    apply_to_copy(a, r0, m - r0 < kRows ? m : r0 + kRows, &b, sums);
  count_ = 0;
  return true;
}

void PendingRotations::apply(const RowView& a, int m) {
  if (count_ == 0) return;
  // Blocks of rows small enough to stay in cache, so that a rotation still runs over many
  // independent rows at a time.
  for (int r0 = 0; r0 < m; r0 += kRows) {
    const int r1 = m - r0 < kRows ? m : r0 + kRows;
    if (cols_ <= kCopyColumns) {
      apply_to_copy(a, r0, r1);
    } else {
      apply_in_place(a, r0, r1);
    }
  }
  count_ = 0;
}

/// Rows r0..r1-1 of a take every kept rotation in turn, in place.
void PendingRotations::apply_in_place(const RowView& a, int r0, int r1) const {
  for (int t = 0; t < count_; ++t) {
    const int p = first_[t];
    const int q = second_[t];
    const double c = c_[t];
    const double s = s_[t];
    for (int r = r0; r < r1; ++r) {
      double* const ar = a[r];
      const double p1 = ar[p];
      const double p2 = ar[q];
      ar[p] = p1 * c + p2 * s;
      ar[q] = p2 * c - p1 * s;
    }
  }
}

/// The same operations on a column-major copy of rows r0..r1-1, where a rotation runs over two
/// contiguous columns; the column count is made a compile-time constant.
void PendingRotations::apply_to_copy(const RowView& a, int r0, int r1, const ZELVec<double>* b,
                                     double* sums) const {
  switch (cols_) {
    case 1:
      return apply_to_copy<1>(a, r0, r1, b, sums);
    case 2:
      return apply_to_copy<2>(a, r0, r1, b, sums);
    case 3:
      return apply_to_copy<3>(a, r0, r1, b, sums);
    case 4:
      return apply_to_copy<4>(a, r0, r1, b, sums);
    case 5:
      return apply_to_copy<5>(a, r0, r1, b, sums);
    case 6:
      return apply_to_copy<6>(a, r0, r1, b, sums);
    case 7:
      return apply_to_copy<7>(a, r0, r1, b, sums);
    default:
      return apply_to_copy<8>(a, r0, r1, b, sums);
  }
}

/// Copy of rows r0..r1-1 into block[j][r], the kept rotations on the copy, the copy back, and
/// with sums: sums[j] += sum_r block[j][r] b[r0 + r] in row order.
template <int C>
void PendingRotations::apply_to_copy(const RowView& a, int r0, int r1, const ZELVec<double>* b,
                                     double* sums) const {
  double block[C][kRows];
  const int rows = r1 - r0;
  for (int r = 0; r < rows; ++r) {
    const double* const ar = a[r0 + r];
    for (int j = 0; j < C; ++j)
      block[j][r] = ar[j];
  }
  for (int t = 0; t < count_; ++t) {
    double* __restrict const x = block[first_[t]];
    double* __restrict const y = block[second_[t]];
    const double c = c_[t];
    const double s = s_[t];
    for (int r = 0; r < rows; ++r) {
      const double p1 = x[r];
      const double p2 = y[r];
      x[r] = p1 * c + p2 * s;
      y[r] = p2 * c - p1 * s;
    }
  }
  for (int r = 0; r < rows; ++r) {
    double* const ar = a[r0 + r];
    for (int j = 0; j < C; ++j)
      ar[j] = block[j][r];
  }
  if (sums == nullptr) return;
  double acc[C];
  for (int j = 0; j < C; ++j)
    acc[j] = sums[j];
  for (int r = 0; r < rows; ++r) {
    const double br = (*b)[r0 + r];
    for (int j = 0; j < C; ++j)
      acc[j] += block[j][r] * br;
  }
  for (int j = 0; j < C; ++j)
    sums[j] = acc[j];
}

}  // namespace zel::harmonic::detail
