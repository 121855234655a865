#pragma once
/// ZELMat: fixed-size dense row-major matrix of the numeric kernels.

#include <cstdint>
#include <new>

#include "zel/core/zel_vec.hpp"

namespace zel {

/// An n x m matrix in one contiguous row-major block plus an array of row pointers into it:
/// row i starts m elements after row i-1. Elements are not initialised and `operator[]` is
/// unchecked. Not copyable. The constructor throws std::bad_alloc for a zero or negative row
/// count, a negative column count, an element count n*m beyond the int32 range, or when an
/// allocation fails (nothing is leaked).
template <typename T>
class ZELMat {
 public:
  ZELMat(int n, int m) : rowCount(n), colCount(m), rowStarts(nullptr) {
    if (n <= 0) throw std::bad_alloc();
    const std::int64_t cells = static_cast<std::int64_t>(n) * m;
    if (cells < 0 || cells > INT32_MAX) throw std::bad_alloc();
    rowStarts = new T*[detail::checked_array_length(n, sizeof(T*))];
    try {
      rowStarts[0] =
          new T[detail::checked_array_length(static_cast<std::int32_t>(cells), sizeof(T))];
    } catch (...) {
      delete[] rowStarts;
      throw;
    }
    for (int i = 1; i < n; ++i)
      rowStarts[i] = rowStarts[i - 1] + m;
  }
  ~ZELMat() {
    if (rowStarts != nullptr) {
      delete[] rowStarts[0];
      delete[] rowStarts;
    }
  }

  ZELMat(const ZELMat&) = delete;
  ZELMat& operator=(const ZELMat&) = delete;

  /// Start of row i, 0 <= i < rows(); not checked.
  T* operator[](int i) { return rowStarts[i]; }
  const T* operator[](int i) const { return rowStarts[i]; }
  int rows() const { return rowCount; }
  int cols() const { return colCount; }

  /// The element block, rows() * cols() elements, for whole-matrix copies and clears.
  T* data() { return rowStarts[0]; }
  const T* data() const { return rowStarts[0]; }

 private:
  std::int32_t rowCount;
  std::int32_t colCount;
  T** rowStarts;
};

}  // namespace zel

using zel::ZELMat;
