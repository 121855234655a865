#pragma once
// Pairwise sums of several per-point terms in one pass, vectorised across points with an order
// of operations fixed by the code alone.
//
// Point i goes to lane i mod 8 of an 8-lane accumulator; a leaf of kLeaf points leaves each
// lane the serial sum of its kLeaf / 8 terms, and the lanes are added pairwise,
// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)). Leaves are then combined pairwise as the
// digits of a binary counter: a new leaf sum merges with the previous one of the same size, and
// the sums left at the end are added from the smallest (rightmost) to the largest. The result
// depends on n and the data only, never on the vector width the compiler chose: the lanes are
// element-wise IEEE arithmetic, without FMA contraction (the library is built with
// -ffp-contract=off). The rounding error of each sum is at most about
// (kLeaf / 8 + 3 + log2(n / kLeaf)) u times the sum of the magnitudes of its terms.

#include <array>
#include <cstddef>
#include <cstring>

// The passes are compiled for AVX-512, AVX2 and the baseline on x86-64, and the processor's
// version is chosen when the program loads (an ifunc); the bits are the same in each. Not under
// ThreadSanitizer, whose runtime is not ready when the resolvers run.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEL_STATS_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZEL_STATS_TSAN 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(ZEL_STATS_NO_CLONES) && !defined(ZEL_STATS_TSAN)
#define ZEL_STATS_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ZEL_STATS_CLONES
#endif

namespace zel::stats::internal {

inline constexpr std::size_t kLanes = 8;
inline constexpr std::size_t kLeaf = 256;

/// Eight doubles, element-wise IEEE arithmetic lane by lane.
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// Lanes are passed by reference: vector values never cross a call boundary in registers.

/// v = eight consecutive doubles from p (any alignment).
[[gnu::always_inline]] inline void load_lanes(Lanes& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

/// v = the first count (< 8) doubles from p in the low lanes, `fill` in the others.
[[gnu::always_inline]] inline void load_partial(Lanes& v, const double* p, std::size_t count,
                                                double fill) {
  v = Lanes{fill, fill, fill, fill, fill, fill, fill, fill};
  for (std::size_t l = 0; l < count; ++l)
    v[l] = p[l];
}

/// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)).
[[gnu::always_inline]] inline double add_lanes(const Lanes& v) {
  return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
}

/// Sums over i < n of K per-point terms. terms(i, t) adds the terms of the 8 points i .. i + 7
/// to the accumulators t[0 .. K); tail(i, count, t) those of the last count < 8 points, leaving
/// the other lanes unchanged (adding zeros). Both are inlined into the caller's clone.
template <std::size_t K, typename Terms, typename Tail>
[[gnu::always_inline]] inline std::array<double, K> pairwise_sums(std::size_t n, const Terms& terms,
                                                                  const Tail& tail) {
  // Binary counter of leaf sums: stack[d] holds a sum of size[d] leaves, sizes strictly
  // decreasing towards the top.
  std::array<std::array<double, K>, 64> stack;
  std::array<std::size_t, 64> size;
  std::size_t depth = 0;
  for (std::size_t begin = 0; begin < n; begin += kLeaf) {
    const std::size_t end = n - begin < kLeaf ? n : begin + kLeaf;
    Lanes t[K];
    for (std::size_t k = 0; k < K; ++k)
      t[k] = Lanes{};
    std::size_t i = begin;
    for (; i + kLanes <= end; i += kLanes)
      terms(i, t);
    if (i < end) tail(i, end - i, t);
    std::array<double, K> leaf;
    for (std::size_t k = 0; k < K; ++k)
      leaf[k] = add_lanes(t[k]);
    std::size_t leaves = 1;
    while (depth > 0 && size[depth - 1] == leaves) {
      --depth;
      for (std::size_t k = 0; k < K; ++k)
        leaf[k] = stack[depth][k] + leaf[k];
      leaves *= 2;
    }
    stack[depth] = leaf;
    size[depth] = leaves;
    ++depth;
  }
  std::array<double, K> s{};
  if (depth == 0) return s;
  s = stack[--depth];
  while (depth > 0) {
    --depth;
    for (std::size_t k = 0; k < K; ++k)
      s[k] = stack[depth][k] + s[k];
  }
  return s;
}

}  // namespace zel::stats::internal
