#pragma once
// Several independent values in one: a GCC/Clang vector of W elements whose arithmetic is
// element-wise IEEE, exactly the scalar operations lane by lane, or T itself when W is 1.

#include <cstddef>
#include <cstring>

// Hot kernels are compiled for AVX2 and for the baseline on x86-64, and the processor's version
// is chosen when the program loads (an ifunc). Not under ThreadSanitizer, whose runtime is not
// ready when the resolvers run.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEL_SIGNAL_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZEL_SIGNAL_TSAN 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ZEL_SIGNAL_NO_CLONES) && !defined(ZEL_SIGNAL_TSAN)
#define ZEL_SIGNAL_CLONES __attribute__((target_clones("avx2", "default")))
#define ZEL_SIGNAL_HAVE_CLONES 1
#else
#define ZEL_SIGNAL_CLONES
#endif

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
