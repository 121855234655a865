#pragma once
/// ZELVec: fixed-length owning vector of the numeric kernels.

#include <cstdint>

#include "zel/core/allocation.hpp"

/// A vector of `size()` elements in one heap array. Elements are not initialised and
/// `operator[]` is unchecked; the size never changes. Not copyable.
/// Throws std::bad_alloc for a negative length.
template <typename T>
class ZELVec {
 public:
  explicit ZELVec(int n) : count(n), elements(zel::detail::AllocateArray<T>(n)) {}
  ~ZELVec() { delete[] elements; }

  ZELVec(const ZELVec&) = delete;
  ZELVec& operator=(const ZELVec&) = delete;

  T& operator[](int i) { return elements[i]; }
  const T& operator[](int i) const { return elements[i]; }
  int size() const { return count; }

  /// The element block, for whole-vector copies and clears.
  T* data() { return elements; }
  const T* data() const { return elements; }

 private:
  std::int32_t count;
  T* elements;
};
