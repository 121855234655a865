#pragma once
/// ZELVec: fixed-length owning vector of the numeric kernels.

#include <cstddef>
#include <cstdint>

namespace zel {

namespace detail {

/// `count` as the length of an array-new of elements of `element_size` bytes. Throws
/// std::bad_alloc, before anything is allocated, for a request no allocator can meet: a
/// negative count, or more bytes than an object may span (the byte count is formed from the
/// count sign-extended to 64 bits, saturating on overflow).
std::size_t checked_array_length(std::int32_t count, std::size_t element_size);

}  // namespace detail

/// A vector of `size()` elements in one heap array allocated with array-new. Elements are not
/// initialised and `operator[]` is unchecked; the size never changes. Not copyable.
/// The constructor throws std::bad_alloc for a negative length or when the allocation fails.
template <typename T>
class ZELVec {
 public:
  explicit ZELVec(int n) : count(n), elements(new T[detail::checked_array_length(n, sizeof(T))]) {}
  ~ZELVec() { delete[] elements; }

  ZELVec(const ZELVec&) = delete;
  ZELVec& operator=(const ZELVec&) = delete;

  /// Element i, 0 <= i < size(); not checked.
  T& operator[](int i) { return elements[i]; }
  const T& operator[](int i) const { return elements[i]; }
  /// The length given at construction.
  int size() const { return count; }

  /// The element block, for whole-vector copies and clears.
  T* data() { return elements; }
  const T* data() const { return elements; }

 private:
  std::int32_t count;
  T* elements;
};

}  // namespace zel

using zel::ZELVec;
