#pragma once
/// Byte counts of the core containers' array allocations.

#include <cstdint>
#include <limits>

namespace zel::detail {

/// Bytes for `count` elements of `element_size` bytes: the count is sign-extended to 64 bits and
/// multiplied in unsigned 64-bit arithmetic; an overflowing product becomes the largest value.
inline std::uint64_t array_bytes(std::int32_t count, std::uint64_t element_size) noexcept {
  const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(count));
  if (element_size != 0 && n > std::numeric_limits<std::uint64_t>::max() / element_size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return n * element_size;
}

}  // namespace zel::detail
