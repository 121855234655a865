#pragma once
// Several independent values in one: a GCC/Clang vector of W elements whose arithmetic is
// element-wise IEEE, exactly the scalar operations lane by lane, or T itself when W is 1.

#include <cstddef>
#include <cstring>

namespace zel::signal::detail {

// W channels in one value: a GCC/Clang vector of W elements (element-wise IEEE arithmetic,
// exactly the scalar operations lane by lane), or T itself for one channel.
template <typename T, std::size_t W>
struct Lanes {
  typedef T type __attribute__((vector_size(W * sizeof(T))));
};
template <typename T>
struct Lanes<T, 1> {
  using type = T;
};

// Lanes are passed by reference: vector values in registers never cross a call boundary.
template <typename T, std::size_t W>
[[gnu::always_inline]] inline void load(typename Lanes<T, W>::type& v, const T* p,
                                        std::size_t stride) {
  if constexpr (W == 1) {
    v = p[0];
  } else if (stride == 1) {
    std::memcpy(&v, p, sizeof v);
  } else {
    for (std::size_t l = 0; l < W; ++l)
      v[l] = p[l * stride];
  }
}

template <typename T, std::size_t W>
[[gnu::always_inline]] inline void store(T* p, std::size_t stride,
                                         const typename Lanes<T, W>::type& v) {
  if constexpr (W == 1) {
    p[0] = v;
  } else if (stride == 1) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (std::size_t l = 0; l < W; ++l)
      p[l * stride] = v[l];
  }
}

}  // namespace zel::signal::detail
