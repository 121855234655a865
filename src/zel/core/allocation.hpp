#pragma once
/// Byte counts for the core containers' array allocations.

#include <cstdint>
#include <limits>
#include <new>

namespace zel::detail {

/// Bytes for `count` elements of `elementSize` bytes: the count is sign-extended to 64 bits and
/// multiplied in unsigned 64-bit arithmetic; an overflowing product becomes the largest value.
inline std::uint64_t ArrayBytes(std::int32_t count, std::uint64_t elementSize) noexcept {
  const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(count));
  if (elementSize != 0 && n > std::numeric_limits<std::uint64_t>::max() / elementSize) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return n * elementSize;
}

/// Allocates an uninitialised array of `count` elements with array-new. A request that no
/// allocator can meet (a negative count, or more bytes than an object may span) fails with
/// std::bad_alloc before the allocator is asked.
template <typename T>
T* AllocateArray(std::int32_t count) {
  const std::uint64_t bytes = ArrayBytes(count, sizeof(T));
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    throw std::bad_alloc();
  }
  return new T[static_cast<std::size_t>(count)];
}

}  // namespace zel::detail
