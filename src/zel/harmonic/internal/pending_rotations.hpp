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

}  // namespace zel::harmonic::detail
