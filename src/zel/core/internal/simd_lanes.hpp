#pragma once
// Lane types for kernels written once for a scalar double and for vectors of 2, 4 or 8 doubles
// (GCC/Clang vector extensions: element-wise IEEE arithmetic, exactly the scalar operations lane
// by lane). A kernel templated over V runs the same operations whatever V is, so its scalar form
// and every vector form give the same bits.

#include <bit>
#include <cstddef>
#include <cstdint>

// Lane values are passed by value between always-inline functions only; they never cross a real
// call, so the vector-argument ABI note GCC gives for them does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace zel::detail::simd {

template <std::size_t W>
struct LaneTypes {
  typedef double value __attribute__((vector_size(8 * W)));
  typedef std::uint64_t bits __attribute__((vector_size(8 * W)));
};
template <>
struct LaneTypes<1> {
  using value = double;
  using bits = std::uint64_t;
};

/// W doubles (double itself for W = 1) and the matching unsigned 64-bit lanes.
template <std::size_t W>
using Doubles = typename LaneTypes<W>::value;
template <std::size_t W>
using Bits = typename LaneTypes<W>::bits;

template <class V>
inline constexpr std::size_t kLanes = sizeof(V) / sizeof(double);

template <class V>
using BitsOf = Bits<kLanes<V>>;

#define ZEL_LANE_INLINE [[gnu::always_inline]] inline

template <class V>
ZEL_LANE_INLINE V splat(double c) {
  if constexpr (kLanes<V> == 1) {
    return c;
  } else {
    V v;
    for (std::size_t l = 0; l < kLanes<V>; ++l)
      v[l] = c;
    return v;
  }
}

template <class V>
ZEL_LANE_INLINE BitsOf<V> splat_bits(std::uint64_t c) {
  if constexpr (kLanes<V> == 1) {
    return c;
  } else {
    BitsOf<V> v;
    for (std::size_t l = 0; l < kLanes<V>; ++l)
      v[l] = c;
    return v;
  }
}

template <class V>
ZEL_LANE_INLINE BitsOf<V> to_bits(V v) {
  return __builtin_bit_cast(BitsOf<V>, v);
}

template <class V>
ZEL_LANE_INLINE V from_bits(BitsOf<V> b) {
  return __builtin_bit_cast(V, b);
}

/// All ones in the lanes where a < b, else zero (false where either is NaN).
template <class V>
ZEL_LANE_INLINE BitsOf<V> less(V a, V b) {
  if constexpr (kLanes<V> == 1)
    return a < b ? ~std::uint64_t{0} : std::uint64_t{0};
  else
    return __builtin_bit_cast(BitsOf<V>, a < b);
}

/// All ones in the lanes where v is NaN.
template <class V>
ZEL_LANE_INLINE BitsOf<V> is_nan(V v) {
  if constexpr (kLanes<V> == 1)
    return v != v ? ~std::uint64_t{0} : std::uint64_t{0};
  else
    return __builtin_bit_cast(BitsOf<V>, v != v);
}

/// a where the mask is set, b elsewhere (a bitwise choice: no arithmetic on either).
template <class V>
ZEL_LANE_INLINE V select(BitsOf<V> mask, V a, V b) {
  if constexpr (kLanes<V> == 1)
    return mask != 0 ? a : b;  // a mask is all ones or zero: the same choice
  else
    return from_bits<V>((to_bits(a) & mask) | (to_bits(b) & ~mask));
}

template <class V>
ZEL_LANE_INLINE bool any(BitsOf<V> mask) {
  if constexpr (kLanes<V> == 1) {
    return mask != 0;
  } else {
    std::uint64_t r = 0;
    for (std::size_t l = 0; l < kLanes<V>; ++l)
      r |= mask[l];
    return r != 0;
  }
}

template <class V>
ZEL_LANE_INLINE V abs(V v) {
  return from_bits<V>(to_bits(v) & splat_bits<V>(0x7fffffffffffffffULL));
}

}  // namespace zel::detail::simd

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
