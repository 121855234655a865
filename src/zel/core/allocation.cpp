/*
 * Validates an element count by its byte size before handing it back as an array-new length.
 */
#include "zel/core/internal/allocation.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "zel/core/zel_vec.hpp"

namespace zel::detail {

std::size_t checked_array_length(std::int32_t count, std::size_t element_size) {
  const std::uint64_t bytes = array_bytes(count, element_size);
  // A count of -1 with 8-byte elements saturates to 2^64 - 1 and fails here.
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    throw std::bad_alloc();
  }
  return static_cast<std::size_t>(count);
}

}  // namespace zel::detail
