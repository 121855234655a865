#pragma once
// Streaming (tall-skinny) QR of a matrix given a chunk of rows at a time: only the upper
// triangle R of the rows seen so far and one chunk are held.

#include <cstddef>
#include <vector>

namespace zel::stats::detail {

/// R of A = Q R for an n x c matrix A streamed in chunks of at most kChunkRows rows. Each chunk
/// is written column by column into chunk_column(j) and folded in by merge(rows): a Householder
/// QR of [R; chunk] that keeps the triangular structure of R (the reflector of column j touches
/// row j of R and the chunk only). Orthogonal updates only, so the result is backward stable at
/// any condition, and R is that of one QR of A up to the signs of its rows.
///
/// Storage: R row-major c x c (below the diagonal zero); the chunk column-major, column j at
/// chunk_column(j)[0, kChunkRows). Memory c^2 + c kChunkRows doubles, independent of n.
class StreamingQr {
 public:
  static constexpr std::size_t kChunkRows = 256;

  /// Throws std::bad_alloc when c^2 doubles cannot be held.
  explicit StreamingQr(std::size_t columns);

  std::size_t columns() const { return columns_; }
  double* chunk_column(std::size_t j) { return chunk_.data() + j * kChunkRows; }
  /// Folds rows [0, rows) of the chunk into R; the chunk's contents are consumed.
  void merge(std::size_t rows);
  /// R[i][j].
  double r(std::size_t i, std::size_t j) const { return r_[i * columns_ + j]; }

 private:
  std::size_t columns_;
  std::vector<double> r_;
  std::vector<double> chunk_;
};

}  // namespace zel::stats::detail
