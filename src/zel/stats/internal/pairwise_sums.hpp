#pragma once
// Pairwise sums of several per-point terms in one pass, vectorised across points with an order
// of operations fixed by the code alone.
//
// Point i goes to lane i mod 8 of an 8-lane accumulator; a leaf of kLeaf points leaves each
// lane the serial sum of its kLeaf / 8 terms, and the lanes are added pairwise,
// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)). Leaves are then combined pairwise as the
// digits of a binary counter: a new leaf sum merges with the previous one of the same size, and
// the sums left at the end are added from the smallest (rightmost) to the largest. The result
// depends on n and the data only, never on the vector width or instruction set: the lanes are
// element-wise IEEE arithmetic, without FMA contraction (the library is built with
// -ffp-contract=off). The rounding error of each sum is at most about
// (kLeaf / 8 + 3 + log2(n / kLeaf)) u times the sum of the magnitudes of its terms.

#include <array>
#include <cstddef>
#include <cstring>

// Each pass is compiled for AVX-512, AVX2 and the baseline on x86-64 (ZEL_STATS_VARIANTS) and
// the processor's best version is chosen at run time; the bits are the same in each, and the
// differential test runs every version the processor has.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZEL_STATS_NO_ISA)
#define ZEL_STATS_HAVE_ISA 1
#endif

namespace zel::stats::internal {

/// Instruction sets a pass is compiled for.
enum class Isa { kBaseline, kAvx2, kAvx512 };

/// Whether this processor runs code compiled for isa.
inline bool isa_supported(Isa isa) {
#if defined(ZEL_STATS_HAVE_ISA)
  switch (isa) {
    case Isa::kAvx512:
      return __builtin_cpu_supports("avx512f");
    case Isa::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Isa::kBaseline:
      break;
  }
#endif
  return isa == Isa::kBaseline;
}

/// The widest instruction set of this processor, found once.
inline Isa best_isa() {
  static const Isa best = isa_supported(Isa::kAvx512) ? Isa::kAvx512
                          : isa_supported(Isa::kAvx2) ? Isa::kAvx2
                                                      : Isa::kBaseline;
  return best;
}

// Lambdas of a pass: always inlined into the version that calls them.
#define ZEL_STATS_INLINE __attribute__((always_inline))

// ZEL_STATS_VARIANTS(ret, name, params, args): name_avx512, name_avx2 and name_baseline, each
// `ret name_x params { return name_impl<W> args; }` with name_impl an always-inline template on
// the block width W, and name_for(isa), the version for isa (the baseline where only it exists).
#if defined(ZEL_STATS_HAVE_ISA)
#define ZEL_STATS_VARIANTS(ret, name, params, args)             \
  __attribute__((target("avx512f"))) ret name##_avx512 params { \
    return name##_impl<8> args;                                 \
  }                                                             \
  __attribute__((target("avx2"))) ret name##_avx2 params {      \
    return name##_impl<4> args;                                 \
  }                                                             \
  ret name##_baseline params {                                  \
    return name##_impl<8> args;                                 \
  }                                                             \
  auto name##_for(::zel::stats::internal::Isa isa) {            \
    using ::zel::stats::internal::Isa;                          \
    return isa == Isa::kAvx512 ? &name##_avx512                 \
           : isa == Isa::kAvx2 ? &name##_avx2                   \
                               : &name##_baseline;              \
  }
#else
#define ZEL_STATS_VARIANTS(ret, name, params, args) \
  ret name##_baseline params {                      \
    return name##_impl<8> args;                     \
  }                                                 \
  auto name##_for(::zel::stats::internal::Isa) {    \
    return &name##_baseline;                        \
  }
#endif

inline constexpr std::size_t kLanes = 8;
inline constexpr std::size_t kLeaf = 256;

// Block<W>: the 8 lanes as 8 / W vectors of W doubles, W the width the version's registers hold
// (8 for AVX-512, 4 for AVX2; 8 for the baseline, which the compiler splits itself), so that
// the accumulators stay in registers. Its arithmetic is element-wise IEEE, lane by lane; the
// helpers are always inlined, so no Block crosses a call boundary.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

template <std::size_t W>
struct Block {
  typedef double Native __attribute__((vector_size(W * sizeof(double))));
  static constexpr std::size_t kParts = kLanes / W;
  Native part[kParts];

  /// Lane l (point l of the 8).
  double lane(std::size_t l) const { return part[l / W][l % W]; }
};

#define ZEL_STATS_BLOCK_OP(op)                                                               \
  template <std::size_t W>                                                                   \
  [[gnu::always_inline]] inline Block<W> operator op(const Block<W>& a, const Block<W>& b) { \
    Block<W> r;                                                                              \
    for (std::size_t k = 0; k < Block<W>::kParts; ++k)                                       \
      r.part[k] = a.part[k] op b.part[k];                                                    \
    return r;                                                                                \
  }                                                                                          \
  template <std::size_t W>                                                                   \
  [[gnu::always_inline]] inline Block<W> operator op(const Block<W>& a, double b) {          \
    Block<W> r;                                                                              \
    for (std::size_t k = 0; k < Block<W>::kParts; ++k)                                       \
      r.part[k] = a.part[k] op b;                                                            \
    return r;                                                                                \
  }                                                                                          \
  template <std::size_t W>                                                                   \
  [[gnu::always_inline]] inline Block<W> operator op(double a, const Block<W>& b) {          \
    Block<W> r;                                                                              \
    for (std::size_t k = 0; k < Block<W>::kParts; ++k)                                       \
      r.part[k] = a op b.part[k];                                                            \
    return r;                                                                                \
  }
ZEL_STATS_BLOCK_OP(+)
ZEL_STATS_BLOCK_OP(-)
ZEL_STATS_BLOCK_OP(*)
ZEL_STATS_BLOCK_OP(/)
#undef ZEL_STATS_BLOCK_OP

template <std::size_t W>
[[gnu::always_inline]] inline Block<W>& operator+=(Block<W>& a, const Block<W>& b) {
  for (std::size_t k = 0; k < Block<W>::kParts; ++k)
    a.part[k] += b.part[k];
  return a;
}

/// The 8 doubles from p (any alignment), one vector at a time.
template <std::size_t W>
[[gnu::always_inline]] inline Block<W> load_block(const double* p) {
  Block<W> b;
  for (std::size_t k = 0; k < Block<W>::kParts; ++k) {
    typename Block<W>::Native v;
    std::memcpy(&v, p + k * W, sizeof v);
    b.part[k] = v;
  }
  return b;
}

/// The first count (< 8) doubles from p in the low lanes, `fill` in the others.
template <std::size_t W>
[[gnu::always_inline]] inline Block<W> load_partial(const double* p, std::size_t count,
                                                    double fill) {
  double lanes[kLanes];
  for (std::size_t l = 0; l < kLanes; ++l)
    lanes[l] = l < count ? p[l] : fill;
  return load_block<W>(lanes);
}

/// |v| lane by lane: v with its sign bits cleared.
template <std::size_t W>
[[gnu::always_inline]] inline Block<W> abs_block(const Block<W>& v) {
  typedef long long Bits __attribute__((vector_size(W * sizeof(double))));
  Block<W> r;
  for (std::size_t k = 0; k < Block<W>::kParts; ++k) {
    Bits bits;
    std::memcpy(&bits, &v.part[k], sizeof bits);
    bits &= 0x7fffffffffffffffLL;
    std::memcpy(&r.part[k], &bits, sizeof bits);
  }
  return r;
}

/// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)).
template <std::size_t W>
[[gnu::always_inline]] inline double add_lanes(const Block<W>& v) {
  return ((v.lane(0) + v.lane(1)) + (v.lane(2) + v.lane(3))) +
         ((v.lane(4) + v.lane(5)) + (v.lane(6) + v.lane(7)));
}

/// Sums over i < n of K per-point terms, in blocks of width W. terms(i, t) adds the terms of the
/// 8 points i .. i + 7 to the accumulators t[0 .. K) (Block<W>); tail(i, count, t) those of the
/// last count < 8 points, leaving the other lanes unchanged (adding zeros). Both are inlined into
/// the caller's version.
template <std::size_t W, std::size_t K, typename Terms, typename Tail>
[[gnu::always_inline]] inline std::array<double, K> pairwise_sums(std::size_t n, const Terms& terms,
                                                                  const Tail& tail) {
  // Binary counter of leaf sums: stack[d] holds a sum of size[d] leaves, sizes strictly
  // decreasing towards the top.
  std::array<std::array<double, K>, 64> stack;
  std::array<std::size_t, 64> size;
  std::size_t depth = 0;
  for (std::size_t begin = 0; begin < n; begin += kLeaf) {
    const std::size_t end = n - begin < kLeaf ? n : begin + kLeaf;
    Block<W> t[K] = {};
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

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace zel::stats::internal
