#pragma once
// Givens rotations of column pairs of U kept back during the diagonalisation and applied block of
// rows by block of rows.

#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/internal/svd_common.hpp"

namespace zel::harmonic::detail {

/// Rotations (p, q) -> (p c + q s, q c - p s) of column pairs of U, kept back and then applied
/// block of rows by block of rows, each block taking them in the order they were made. U is only
/// written while the bidiagonal form is diagonalised, and a rotation of a row reads nothing but
/// that row, so each element goes through the same operations as with one sweep over all rows per
/// rotation, in far fewer sweeps.
class PendingRotations {
 public:
  /// Rotations are kept back for a U of few columns, whose blocks of rows are rotated in a
  /// column-major copy, or of many rows, whose sweeps leave the cache; otherwise U takes each
  /// rotation before the next is made.
  PendingRotations(int rows, int cols)
      : limit_(cols <= kCopyColumns || rows >= kTallRows ? kCapacity : 1), cols_(cols) {}

  /// Keeps the rotation of columns (first, second) by (c, s), applying those kept so far to the
  /// m rows of a first when the store is full.
  void add(const RowView& a, int m, int first, int second, double c, double s) {
    if (count_ == limit_) apply(a, m);
    first_[count_] = first;
    second_[count_] = second;
    c_[count_] = c;
    s_[count_] = s;
    ++count_;
  }

  /// Applies every kept rotation to the m rows of a.
  void apply(const RowView& a, int m);

  /// apply, and with it sums[j] += U[r][j] b[r] for every row r in order and j < cols. Returns
  /// false, having done nothing, unless rotations are kept and U is rotated on copies.
  bool apply_and_sum(const RowView& a, int m, const ZELVec<double>& b, double* sums);

 private:
  static constexpr int kCapacity = 64;
  static constexpr int kTallRows = 4096;
  static constexpr int kRows = 64;
  static constexpr int kCopyColumns = kFitSumColumns;

  void apply_in_place(const RowView& a, int r0, int r1) const;
  void apply_to_copy(const RowView& a, int r0, int r1, const ZELVec<double>* b = nullptr,
                     double* sums = nullptr) const;
  template <int C>
  void apply_to_copy(const RowView& a, int r0, int r1, const ZELVec<double>* b, double* sums) const;

  int limit_;
  int cols_;
  int count_ = 0;
  int first_[kCapacity];
  int second_[kCapacity];
  double c_[kCapacity];
  double s_[kCapacity];
};

// Definitions.
inline bool PendingRotations::apply_and_sum(const RowView& a, int m, const ZELVec<double>& b,
                                            double* sums) {
  if (count_ == 0 || cols_ > kCopyColumns) return false;
  for (int r0 = 0; r0 < m; r0 += kRows)
    apply_to_copy(a, r0, m - r0 < kRows ? m : r0 + kRows, &b, sums);
  count_ = 0;
  return true;
}

inline void PendingRotations::apply(const RowView& a, int m) {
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
inline void PendingRotations::apply_in_place(const RowView& a, int r0, int r1) const {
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
inline void PendingRotations::apply_to_copy(const RowView& a, int r0, int r1,
                                            const ZELVec<double>* b, double* sums) const {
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
