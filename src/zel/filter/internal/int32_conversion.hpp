#pragma once
/// The filter object's conversion of an output to int32, shared by the recursion kernels and the
/// floor benchmark that times them.

#include <cmath>
#include <cstdint>
#include <limits>

namespace zel::filter::detail {

/// Truncation toward zero into the int32 range; beyond it the nearest bound, NaN gives 0. The
/// bounds are tested before the cast, so no conversion is out of range.
inline std::int32_t to_int32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace zel::filter::detail
