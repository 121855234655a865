#pragma once
/// ZELMat: fixed-size dense row-major matrix of the numeric kernels.

#include <cstdint>
#include <new>

#include "zel/core/allocation.hpp"

/// An n x m matrix in one contiguous row-major block plus an array of row pointers into it:
/// row i starts m elements after row i-1. Elements are not initialised and `operator[]` is
/// unchecked. Not copyable. Throws std::bad_alloc for a negative or zero row count, a negative
/// column count, or an element count n*m beyond the int32 range.
template <typename T>
class ZELMat {
 public:
  ZELMat(int n, int m) : rowCount(n), colCount(m), rowStarts(nullptr) {
    if (n <= 0) throw std::bad_alloc();
    const std::int64_t cells = static_cast<std::int64_t>(n) * m;
    if (cells < 0 || cells > INT32_MAX) throw std::bad_alloc();
    rowStarts = zel::detail::AllocateArray<T*>(n);
    try {
      rowStarts[0] = zel::detail::AllocateArray<T>(static_cast<std::int32_t>(cells));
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
