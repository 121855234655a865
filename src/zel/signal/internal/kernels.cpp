#include "zel/signal/internal/kernels.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "zel/core/internal/simd.hpp"
#include "zel/signal/internal/lanes.hpp"
#include "zel/signal/internal/messages.hpp"

namespace zel::signal::detail {

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

// a * b + c, or kMax when it does not fit.
std::size_t mul_add(std::size_t a, std::size_t b, std::size_t c) {
  if (a != 0 && b > (kMax - c) / a) return kMax;
  return a * b + c;
}

// One sample through one section, scalar or W channels at once. The state z0, z1 is that of
// direct form II transposed (y = b0 x + z0, z0 <- b1 x - a1 y + z1, z1 <- b2 x - a2 y). With
// kStateSpace the update is taken from the state itself, z0 <- (p1 x + z1) - a1 z0 and
// z1 <- p2 x - a2 z0 with p1 = b1 - a1 b0, p2 = b2 - a2 b0 (the same recursion, y substituted):
// the serial chain from z0 to the next z0 is then one multiply and one subtraction, against an
// addition, a multiply and two more additions or subtractions through y.
// `v` holds the input and is replaced by the output.
template <bool kStateSpace, typename V, typename T>
[[gnu::always_inline]] inline void section_step(const T* c, V& z0, V& z1, V& v) {
  const V in = v;
  const V out = c[0] * in + z0;
  if constexpr (kStateSpace) {
    const V next = (c[1] * in + z1) - c[3] * z0;
    z1 = c[2] * in - c[4] * z0;
    z0 = next;
  } else {
    z0 = c[1] * in - c[3] * out + z1;
    z1 = c[2] * in - c[4] * out;
  }
  v = out;
}

// Sections in chunks of up to four with their state in registers, W channels per value. The
// sections are skewed by one sample: in step i section s filters sample i - s, its input being
// what section s - 1 made in step i - 1, so the sections of one step do not wait on each other
// and only each section's own recursion is serial. The first and last NS - 1 steps run only
// the sections that have a sample.
// What sections_chunk calls every eight full steps (see sections_tiled): nothing by default.
struct NoHook {
  void operator()(std::size_t) const {}
};

template <bool kStateSpace, typename T, std::size_t W, std::size_t NS, typename Hook = NoHook>
[[gnu::always_inline]] inline void sections_chunk(const T* c, T* state, const T* x, std::size_t xs,
                                                  std::size_t xc, T* y, std::size_t ys,
                                                  std::size_t yc, std::size_t n, Hook hook = {}) {
  using V = typename Lanes<T, W>::type;
  T cc[5 * NS];
  V z0[NS], z1[NS];
  V pend[NS] = {};  // pend[s]: the output of section s in the previous step
  for (std::size_t s = 0; s < NS; ++s) {
    for (std::size_t j = 0; j < 5; ++j)
      cc[5 * s + j] = c[5 * s + j];
    load<T, W>(z0[s], state + (2 * s) * W, 1);
    load<T, W>(z1[s], state + (2 * s + 1) * W, 1);
  }
  // Sections first to last (inclusive) in step i; the last section first, so that each reads
  // pend before the section below replaces it.
  const auto step = [&](std::size_t i, std::size_t first, std::size_t last)
      __attribute__((always_inline)) {
    for (std::size_t s = NS; s-- > 0;) {
      if (s < first || s > last) continue;
      V v;
      if (s == 0)
        load<T, W>(v, x + i * xs, xc);
      else
        v = pend[s - 1];
      section_step<kStateSpace>(cc + 5 * s, z0[s], z1[s], v);
      if (s + 1 == NS)
        store<T, W>(y + (i - s) * ys, yc, v);
      else
        pend[s] = v;
    }
  };
  const auto first = [n](std::size_t i) { return i >= n ? i - n + 1 : std::size_t{0}; };
  const auto last = [](std::size_t i) { return i < NS - 1 ? i : NS - 1; };
  std::size_t i = 0;
  if (n > 0) {
    for (; i < NS - 1; ++i)
      step(i, first(i), last(i));
    // With a hook: hook(i) at every i = 8 k (k >= 1) with i + 8 <= n, before step i.
    if constexpr (!std::is_same_v<Hook, NoHook>) {
      for (; i < n && i % 8 != 0; ++i)
        step(i, 0, NS - 1);
      for (; i + 8 <= n; i += 8) {
        hook(i);
        for (std::size_t j = 0; j < 8; ++j)
          step(i + j, 0, NS - 1);
      }
    }
    for (; i < n; ++i)
      step(i, 0, NS - 1);
    for (; i < n + NS - 1; ++i)
      step(i, first(i), last(i));
  }
  for (std::size_t s = 0; s < NS; ++s) {
    store<T, W>(state + (2 * s) * W, 1, z0[s]);
    store<T, W>(state + (2 * s + 1) * W, 1, z1[s]);
  }
}

// One channel through NS (2 to 4) sections in the four lanes of one vector, state-space steps.
// At step t lane k filters sample t - kSkew * k, so each step advances every section by one
// sample with the arithmetic of section_step. Lane k's input, the output of lane k - 1, was
// made kSkew steps earlier: the path through the lanes (an addition, the lane shift, the
// update) is spread over kSkew + 1 steps and the section's own recursion bounds the rate. The
// triangles before and after the full pipeline run section by section in scalar steps, so the
// result and the final state are those of the serial recursion for any n.
constexpr std::size_t kSkew = 4;

template <typename T, std::size_t NS>
[[gnu::always_inline]] inline void sections_pipelined(const T* c, T* state, const T* x,
                                                      std::size_t xs, T* y, std::size_t ys,
                                                      std::size_t n) {
  static_assert(NS >= 2 && NS <= 4);
  using V = typename Lanes<T, 4>::type;
  constexpr std::size_t D = kSkew;
  constexpr std::size_t L = D * (NS - 1);  // steps until the last lane sees sample 0
  if (n < L + D) {
    sections_chunk<true, T, 1, NS>(c, state, x, xs, 0, y, ys, 0, n);
    return;
  }
  T z0[NS], z1[NS];
  for (std::size_t s = 0; s < NS; ++s) {
    z0[s] = state[2 * s];
    z1[s] = state[2 * s + 1];
  }
  // Head: section s filters samples [0, L - D s) so that lane s starts at sample L - D s.
  T head[NS][L];
  for (std::size_t s = 0; s + 1 < NS; ++s)
    for (std::size_t i = 0; i < L - D * s; ++i) {
      head[s][i] = s == 0 ? x[i * xs] : head[s - 1][i];
      section_step<true>(c + 5 * s, z0[s], z1[s], head[s][i]);
    }
  // Lanes from NS on have zero coefficients and state; nothing reads them.
  V b0{}, p1{}, p2{}, a1{}, a2{}, v0{}, v1{};
  for (std::size_t s = 0; s < NS; ++s) {
    b0[s] = c[5 * s];
    p1[s] = c[5 * s + 1];
    p2[s] = c[5 * s + 2];
    a1[s] = c[5 * s + 3];
    a2[s] = c[5 * s + 4];
    v0[s] = z0[s];
    v1[s] = z1[s];
  }
  // hist[j] holds the lane outputs of the step t with (t - L) % D == j, first the head's.
  V hist[D];
  for (std::size_t j = 0; j < D; ++j) {
    hist[j] = V{};
    for (std::size_t s = 0; s + 1 < NS; ++s)
      hist[j][s] = head[s][L - D - D * s + j];
  }
  const auto step = [&](V & h, std::size_t t) __attribute__((always_inline)) {
    const V xin = {x[t * xs], T(0), T(0), T(0)};
    const V in = __builtin_shufflevector(h, xin, 4, 0, 1, 2);
    const V out = b0 * in + v0;
    const V next = (p1 * in + v1) - a1 * v0;
    v1 = p2 * in - a2 * v0;
    v0 = next;
    h = out;
    y[(t - L) * ys] = out[NS - 1];
  };
  std::size_t t = L;
  for (; t + D <= n; t += D)
    for (std::size_t j = 0; j < D; ++j)
      step(hist[j], t + j);
  for (std::size_t j = 0; t < n; ++j)
    step(hist[j], t++);
  for (std::size_t s = 0; s < NS; ++s) {
    z0[s] = v0[s];
    z1[s] = v1[s];
  }
  // Tail: section s still has samples [n - D s, n); its inputs come from lane s - 1 of the last
  // steps (step i + D (s - 1) filtered sample i there), then from the tail of section s - 1.
  T tail[NS][L];
  for (std::size_t s = 1; s < NS; ++s)
    for (std::size_t i = n - D * s; i < n; ++i) {
      T v = i < n - D * (s - 1) ? hist[(i + D * (s - 1) - L) % D][s - 1]
                                : tail[s - 1][i - (n - D * (s - 1))];
      section_step<true>(c + 5 * s, z0[s], z1[s], v);
      tail[s][i - (n - D * s)] = v;
      if (s + 1 == NS) y[i * ys] = v;
    }
  for (std::size_t s = 0; s < NS; ++s) {
    state[2 * s] = z0[s];
    state[2 * s + 1] = z1[s];
  }
}

// kPipeline: one channel through the lanes of one vector of four (sections_pipelined), where a
// vector of four is one register; else the serial steps of sections_chunk (the same bits).
template <bool kStateSpace, typename T, std::size_t W, typename Hook = NoHook,
          bool kPipeline = true>
[[gnu::always_inline]] inline void sections_chunk_any(const T* c, std::size_t count, T* st,
                                                      const T* in, std::size_t is, std::size_t ic,
                                                      T* y, std::size_t ys, std::size_t yc,
                                                      std::size_t n, Hook hook = {}) {
  (void)hook;
  if constexpr (W == 1 && kStateSpace && kPipeline) {
    switch (count) {
      case 1:
        return sections_chunk<true, T, 1, 1>(c, st, in, is, ic, y, ys, yc, n);
      case 2:
        return sections_pipelined<T, 2>(c, st, in, is, y, ys, n);
      case 3:
        return sections_pipelined<T, 3>(c, st, in, is, y, ys, n);
      default:
        return sections_pipelined<T, 4>(c, st, in, is, y, ys, n);
    }
  } else {
    switch (count) {
      case 1:
        return sections_chunk<kStateSpace, T, W, 1, Hook>(c, st, in, is, ic, y, ys, yc, n, hook);
      case 2:
        return sections_chunk<kStateSpace, T, W, 2, Hook>(c, st, in, is, ic, y, ys, yc, n, hook);
      case 3:
        return sections_chunk<kStateSpace, T, W, 3, Hook>(c, st, in, is, ic, y, ys, yc, n, hook);
      default:
        return sections_chunk<kStateSpace, T, W, 4, Hook>(c, st, in, is, ic, y, ys, yc, n, hook);
    }
  }
}

// Lanes whose channels are not adjacent in memory (rows of a C-ordered array, say): a tile of
// samples is copied into a buffer with the W channels of one sample side by side, every chunk
// of sections filters the buffer in place, and the tile is copied out. The arithmetic is that
// of the direct path; only the loads and stores change, one contiguous vector a sample.
inline constexpr std::size_t kTileBytes = 16384;

// r[j][l] <-> r[l][j] for an 8 x 8 block held as 8 vectors of 8 (three rounds of shuffles:
// pairs of elements, pairs of pairs, halves).
template <typename V>
[[gnu::always_inline]] inline void transpose8(V* r) {
  V t[8], u[8];
  for (std::size_t k = 0; k < 8; k += 2) {
    t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 2, 10, 4, 12, 6, 14);
    t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 1, 9, 3, 11, 5, 13, 7, 15);
  }
  for (std::size_t k = 0; k < 8; k += 4) {
    u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[k + 2] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[k + 1] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    r[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// Moves samples [i, i + 8) of eight channels between channel-major memory with contiguous
// samples (channel l's sample i at p[l * pc + i]) and the sample-major buffer buf (buf[i * 8 + l])
// through registers.
template <bool kIn, typename T, typename P>
[[gnu::always_inline]] inline void block_copy8(P* p, std::size_t pc, T* buf, std::size_t i) {
  using V = typename Lanes<T, 8>::type;
  V r[8];
  for (std::size_t l = 0; l < 8; ++l) {
    if constexpr (kIn)
      std::memcpy(&r[l], p + l * pc + i, sizeof(V));
    else
      std::memcpy(&r[l], buf + (i + l) * 8, sizeof(V));
  }
  transpose8(r);
  for (std::size_t l = 0; l < 8; ++l) {
    if constexpr (kIn)
      std::memcpy(buf + (i + l) * 8, &r[l], sizeof(V));
    else
      std::memcpy(p + l * pc + i, &r[l], sizeof(V));
  }
}

// Copies samples [from, m) of W channels between channel-major memory (channel l's sample i at
// p[l * pc + i * ps]) and the sample-major buffer buf (buf[i * W + l]): eight channels with
// contiguous samples in blocks of eight through registers, the rest element by element.
template <bool kIn, typename T, std::size_t W, typename P>
[[gnu::always_inline]] inline void tile_copy(P* p, std::size_t ps, std::size_t pc, T* buf,
                                             std::size_t from, std::size_t m) {
  std::size_t i = from;
  if constexpr (W == 8) {
    if (ps == 1)
      for (; i + 8 <= m; i += 8)
        block_copy8<kIn, T>(p, pc, buf, i);
  }
  for (; i < m; ++i)
    for (std::size_t l = 0; l < W; ++l) {
      if constexpr (kIn)
        buf[i * W + l] = p[l * pc + i * ps];
      else
        p[l * pc + i * ps] = buf[i * W + l];
    }
}

// One tile of m samples of eight channel rows through at most four sections, the copies into
// and out of the buffer spread over the filtering so that their shuffles overlap its
// arithmetic: at step i (i = 8 k, k >= 1) samples [i + 8, i + 16) come in and the outputs
// [i - 16, i - 8), complete since the sections lag at most three samples, go out. The first two
// blocks come in before, the last outputs go out after, the tail past the last full block
// element by element.
template <bool kStateSpace, typename T>
[[gnu::always_inline]] inline void sections_tile_fused(const T* c, std::size_t sections, T* state,
                                                       const T* x, std::size_t xc, T* y,
                                                       std::size_t yc, T* buf, std::size_t m) {
  const std::size_t full = m / 8 * 8;
  tile_copy<true, T, 8>(x, 1, xc, buf, 0, full < 16 ? full : 16);
  tile_copy<true, T, 8>(x, 1, xc, buf, full, m);
  std::size_t outDone = 0;
  const auto hook = [&](std::size_t i) __attribute__((always_inline)) {
    if (i + 16 <= full) block_copy8<true, T>(x, xc, buf, i + 8);
    if (i >= 16) {
      block_copy8<false, T>(y, yc, buf, i - 16);
      outDone = i - 8;
    }
  };
  sections_chunk_any<kStateSpace, T, 8>(c, sections, state, buf, 8, 1, buf, 8, 1, m, hook);
  tile_copy<false, T, 8>(y, 1, yc, buf, outDone, m);
}

template <bool kStateSpace, typename T, std::size_t W>
[[gnu::always_inline]] inline void sections_tiled(const T* c, std::size_t sections, T* state,
                                                  const T* x, std::size_t xs, std::size_t xc, T* y,
                                                  std::size_t ys, std::size_t yc, std::size_t n) {
  constexpr std::size_t kTile = kTileBytes / (W * sizeof(T));
  alignas(64) T buf[kTile * W];
  for (std::size_t t0 = 0; t0 < n; t0 += kTile) {
    const std::size_t m = n - t0 < kTile ? n - t0 : kTile;
    if constexpr (W == 8) {
      if (xs == 1 && ys == 1 && sections <= 4) {
        sections_tile_fused<kStateSpace, T>(c, sections, state, x + t0, xc, y + t0, yc, buf, m);
        continue;
      }
    }
    tile_copy<true, T, W>(x + t0 * xs, xs, xc, buf, 0, m);
    for (std::size_t s = 0; s < sections; s += 4) {
      const std::size_t count = sections - s < 4 ? sections - s : 4;
      sections_chunk_any<kStateSpace, T, W>(c + 5 * s, count, state + 2 * s * W, buf, W, 1, buf, W,
                                            1, m);
    }
    tile_copy<false, T, W>(y + t0 * ys, ys, yc, buf, 0, m);
  }
}

template <bool kStateSpace, typename T, std::size_t W, bool kPipeline = true>
[[gnu::always_inline]] inline void sections_lanes(const T* c, std::size_t sections, T* state,
                                                  const T* x, std::size_t xs, std::size_t xc, T* y,
                                                  std::size_t ys, std::size_t yc, std::size_t n) {
  if constexpr (W == 8 && std::is_same_v<T, double>) {
    if (xc != 1 || yc != 1)
      return sections_tiled<kStateSpace, T, W>(c, sections, state, x, xs, xc, y, ys, yc, n);
  }
  // The first chunk reads x; later chunks filter y in place (a cascade).
  for (std::size_t s = 0; s < sections; s += 4) {
    const std::size_t count = sections - s < 4 ? sections - s : 4;
    const T* in = s == 0 ? x : y;
    const std::size_t is = s == 0 ? xs : ys;
    const std::size_t ic = s == 0 ? xc : yc;
    sections_chunk_any<kStateSpace, T, W, NoHook, kPipeline>(c + 5 * s, count, state + 2 * s * W,
                                                             in, is, ic, y, ys, yc, n);
  }
}

// Direct form II transposed with the K state values in registers (K known at compile time).
template <typename T, std::size_t W, std::size_t K>
[[gnu::always_inline]] inline void transfer_fixed(const T* b, const T* a, T* state, const T* x,
                                                  std::size_t xs, std::size_t xc, T* y,
                                                  std::size_t ys, std::size_t yc, std::size_t n) {
  using V = typename Lanes<T, W>::type;
  T bb[K + 1], aa[K + 1];
  V z[K + 1];
  for (std::size_t k = 0; k <= K; ++k) {
    bb[k] = b[k];
    aa[k] = a[k];
  }
  for (std::size_t k = 0; k < K; ++k)
    load<T, W>(z[k], state + k * W, 1);
  for (std::size_t i = 0; i < n; ++i) {
    V xn;
    load<T, W>(xn, x + i * xs, xc);
    V yn;
    if constexpr (K == 0) {
      yn = xn * bb[0];
    } else {
      yn = z[0] + bb[0] * xn;
      for (std::size_t k = 0; k + 1 < K; ++k)
        z[k] = z[k + 1] + xn * bb[k + 1] - yn * aa[k + 1];
      z[K - 1] = xn * bb[K] - yn * aa[K];
    }
    store<T, W>(y + i * ys, yc, yn);
  }
  for (std::size_t k = 0; k < K; ++k)
    store<T, W>(state + k * W, 1, z[k]);
}

// Any order, the state in memory.
template <typename T, std::size_t W>
[[gnu::always_inline]] inline void transfer_any(const T* b, const T* a, std::size_t K, T* zs,
                                                const T* x, std::size_t xs, std::size_t xc, T* y,
                                                std::size_t ys, std::size_t yc, std::size_t n) {
  using V = typename Lanes<T, W>::type;
  for (std::size_t i = 0; i < n; ++i) {
    V xn, z0, zk;
    load<T, W>(xn, x + i * xs, xc);
    load<T, W>(z0, zs, 1);
    const V yn = z0 + b[0] * xn;
    for (std::size_t k = 0; k + 1 < K; ++k) {
      load<T, W>(zk, zs + (k + 1) * W, 1);
      const V next = zk + xn * b[k + 1] - yn * a[k + 1];
      store<T, W>(zs + k * W, 1, next);
    }
    const V last = xn * b[K] - yn * a[K];
    store<T, W>(zs + (K - 1) * W, 1, last);
    store<T, W>(y + i * ys, yc, yn);
  }
}

template <typename T, std::size_t W>
[[gnu::always_inline]] inline void transfer_lanes(const T* b, const T* a, std::size_t K, T* z,
                                                  const T* x, std::size_t xs, std::size_t xc, T* y,
                                                  std::size_t ys, std::size_t yc, std::size_t n) {
  switch (K) {
    case 0:
      return transfer_fixed<T, W, 0>(b, a, z, x, xs, xc, y, ys, yc, n);
    case 1:
      return transfer_fixed<T, W, 1>(b, a, z, x, xs, xc, y, ys, yc, n);
    case 2:
      return transfer_fixed<T, W, 2>(b, a, z, x, xs, xc, y, ys, yc, n);
    case 3:
      return transfer_fixed<T, W, 3>(b, a, z, x, xs, xc, y, ys, yc, n);
    case 4:
      return transfer_fixed<T, W, 4>(b, a, z, x, xs, xc, y, ys, yc, n);
    case 5:
      return transfer_fixed<T, W, 5>(b, a, z, x, xs, xc, y, ys, yc, n);
    case 6:
      return transfer_fixed<T, W, 6>(b, a, z, x, xs, xc, y, ys, yc, n);
    case 7:
      return transfer_fixed<T, W, 7>(b, a, z, x, xs, xc, y, ys, yc, n);
    case 8:
      return transfer_fixed<T, W, 8>(b, a, z, x, xs, xc, y, ys, yc, n);
    default:
      return transfer_any<T, W>(b, a, K, z, x, xs, xc, y, ys, yc, n);
  }
}

}  // namespace

template <typename T>
void check_block(const char* function, const char* argument, const Block<T>& b, bool output) {
  if (b.length == 0 || b.channels == 0) return;
  const std::size_t last =
      mul_add(b.channels - 1, b.channel_stride, mul_add(b.length - 1, b.sample_stride, 0));
  if (last == kMax || last >= b.data.size())
    fail(function,
         std::string(argument) + " reaches index " +
             (last == kMax ? std::string("beyond size_t") : number(static_cast<long long>(last))) +
             " of a buffer of " + number(static_cast<long long>(b.data.size())));
  if (!output) return;
  const std::size_t channelSpan = mul_add(b.length - 1, b.sample_stride, 1);
  const std::size_t frameSpan = mul_add(b.channels - 1, b.channel_stride, 1);
  const bool separateChannels = b.channels == 1 || b.channel_stride >= channelSpan;
  const bool separateSamples = b.length == 1 || b.sample_stride >= frameSpan;
  const bool distinct =
      (b.length == 1 || b.sample_stride > 0) && (b.channels == 1 || b.channel_stride > 0);
  if (!distinct || !(separateChannels || separateSamples))
    fail(function, std::string(argument) + " has strides (sample " +
                       number(static_cast<long long>(b.sample_stride)) + ", channel " +
                       number(static_cast<long long>(b.channel_stride)) +
                       ") under which two samples share an element");
}

template <typename T>
void check_no_partial_overlap(const char* function, const Block<const T>& x, const Block<T>& y) {
  if (x.data.empty() || y.data.empty()) return;
  const bool same =
      static_cast<const void*>(x.data.data()) == static_cast<const void*>(y.data.data()) &&
      x.sample_stride == y.sample_stride && x.channel_stride == y.channel_stride;
  if (same) return;
  const std::less<const T*> less;
  const T* xb = x.data.data();
  const T* xe = xb + x.data.size();
  const T* yb = y.data.data();
  const T* ye = yb + y.data.size();
  if (less(yb, xe) && less(xb, ye))
    fail(function, "y overlaps x without being the same view of it");
}

template <typename T>
SectionCoefficients<T> section_coefficients(const char* function, std::span<const Section> sos) {
  if (sos.empty()) fail(function, "sos must hold at least one section, got 0");
  for (std::size_t s = 0; s < sos.size(); ++s) {
    for (const double v : sos[s])
      if (!std::isfinite(v))
        fail(function, "sos must be finite, got " + number(v) + " in section " +
                           number(static_cast<long long>(s)));
    if (sos[s][3] != 1.0)
      fail(function, "sos[:, 3] must be 1, got " + number(sos[s][3]) + " in section " +
                         number(static_cast<long long>(s)));
  }
  // The state-space step needs p1 = b1 - a1 b0 and p2 = b2 - a2 b0 (in double, then rounded to
  // T); where one of them is not finite in T, the whole cascade takes the direct step.
  SectionCoefficients<T> r;
  r.c.reserve(5 * sos.size());
  for (const Section& q : sos) {
    const T p1 = static_cast<T>(q[1] - q[4] * q[0]);
    const T p2 = static_cast<T>(q[2] - q[5] * q[0]);
    if (!std::isfinite(p1) || !std::isfinite(p2)) r.state_space = false;
  }
  for (const Section& q : sos) {
    r.c.push_back(static_cast<T>(q[0]));
    r.c.push_back(r.state_space ? static_cast<T>(q[1] - q[4] * q[0]) : static_cast<T>(q[1]));
    r.c.push_back(r.state_space ? static_cast<T>(q[2] - q[5] * q[0]) : static_cast<T>(q[2]));
    r.c.push_back(static_cast<T>(q[4]));
    r.c.push_back(static_cast<T>(q[5]));
  }
  return r;
}

namespace {

template <bool kStateSpace, typename T, bool kPipeline, std::size_t kMaxW>
[[gnu::always_inline]] inline void run_sections_form(const T* coef, std::size_t sections, T* state,
                                                     std::size_t lanes, const T* x, std::size_t xs,
                                                     std::size_t xc, T* y, std::size_t ys,
                                                     std::size_t yc, std::size_t n) {
  // Only the widths this instruction set runs natively (split_lanes sees to it).
  switch (lanes) {
    case 8:
      if constexpr (kMaxW >= 8)
        sections_lanes<kStateSpace, T, 8>(coef, sections, state, x, xs, xc, y, ys, yc, n);
      break;
    case 4:
      if constexpr (kMaxW >= 4)
        sections_lanes<kStateSpace, T, 4>(coef, sections, state, x, xs, xc, y, ys, yc, n);
      break;
    case 2:
      sections_lanes<kStateSpace, T, 2>(coef, sections, state, x, xs, xc, y, ys, yc, n);
      break;
    default:
      sections_lanes<kStateSpace, T, 1, kPipeline>(coef, sections, state, x, xs, xc, y, ys, yc, n);
      break;
  }
}

// State values a lane up to which split_lanes repacks groups in a buffer on the stack (32
// sections, order 64); beyond, in one on the heap.
inline constexpr std::size_t kMaxStatePerLane = 64;

// A lane group wider than the instruction set's registers (8 lanes on AVX2, say, when the
// processor has AVX-512 but another path is forced) runs as groups of kNative lanes: the state,
// `per` values a lane laid out [k][lane], is repacked into each narrower group and back. The
// lane count never changes a channel's bits.
template <std::size_t kNative, typename T, typename Run>
[[gnu::always_inline]] inline void split_lanes(T* state, std::size_t per, std::size_t lanes,
                                               const T* x, std::size_t xc, T* y, std::size_t yc,
                                               Run run) {
  if (lanes <= kNative) return run(state, lanes, x, y);
  T fixed[kMaxStatePerLane * kNative];
  std::vector<T> large(per > kMaxStatePerLane ? per * kNative : 0);
  T* local = per > kMaxStatePerLane ? large.data() : fixed;
  for (std::size_t l0 = 0; l0 < lanes; l0 += kNative) {
    for (std::size_t k = 0; k < per; ++k)
      for (std::size_t l = 0; l < kNative; ++l)
        local[k * kNative + l] = state[k * lanes + l0 + l];
    run(local, kNative, x + l0 * xc, y + l0 * yc);
    for (std::size_t k = 0; k < per; ++k)
      for (std::size_t l = 0; l < kNative; ++l)
        state[k * lanes + l0 + l] = local[k * kNative + l];
  }
}

template <std::size_t kNative, typename T>
[[gnu::always_inline]] inline void run_sections_impl(const T* coef, std::size_t sections,
                                                     bool stateSpace, T* state, std::size_t lanes,
                                                     const T* x, std::size_t xs, std::size_t xc,
                                                     T* y, std::size_t ys, std::size_t yc,
                                                     std::size_t n) {
  constexpr bool kPipeline = kNative >= 4;  // a vector of four T fits one register
  const auto run = [&](T * st, std::size_t w, const T* xx, T* yy) __attribute__((always_inline)) {
    if (stateSpace)
      run_sections_form<true, T, kPipeline, kNative>(coef, sections, st, w, xx, xs, xc, yy, ys, yc,
                                                     n);
    else
      run_sections_form<false, T, kPipeline, kNative>(coef, sections, st, w, xx, xs, xc, yy, ys,
                                                      yc, n);
  };
  split_lanes<kNative>(state, 2 * sections, lanes, x, xc, y, yc, run);
}

template <std::size_t kNative, typename T>
[[gnu::always_inline]] inline void run_transfer_impl(const T* b, const T* a, std::size_t order,
                                                     T* state, std::size_t lanes, const T* x,
                                                     std::size_t xs, std::size_t xc, T* y,
                                                     std::size_t ys, std::size_t yc,
                                                     std::size_t n) {
  const auto run = [&](T * st, std::size_t w, const T* xx, T* yy) __attribute__((always_inline)) {
    switch (w) {
      case 8:
        if constexpr (kNative >= 8) return transfer_lanes<T, 8>(b, a, order, st, xx, xs, xc, yy,
                                                                ys, yc, n);
        return;
      case 4:
        if constexpr (kNative >= 4) return transfer_lanes<T, 4>(b, a, order, st, xx, xs, xc, yy,
                                                                ys, yc, n);
        return;
      case 2:
        return transfer_lanes<T, 2>(b, a, order, st, xx, xs, xc, yy, ys, yc, n);
      default:
        return transfer_lanes<T, 1>(b, a, order, st, xx, xs, xc, yy, ys, yc, n);
    }
  };
  split_lanes<kNative>(state, order, lanes, x, xc, y, yc, run);
}

// Each entry point is compiled for SSE2, AVX2 and AVX-512 and the path in force is called
// (zel/core/internal/simd.hpp). Lane arithmetic is element-wise IEEE on every path (no FMA), so
// all three give the same bits.
#define ZEL_SIGNAL_ENTRY(T, suffix, isa, attribute, native)                                    \
  attribute void run_sections_##suffix##_##isa(                                                \
      const T* c, std::size_t s, bool ss, T* st, std::size_t w, const T* x, std::size_t xs,    \
      std::size_t xc, T* y, std::size_t ys, std::size_t yc, std::size_t n) {                   \
    run_sections_impl<native, T>(c, s, ss, st, w, x, xs, xc, y, ys, yc, n);                    \
  }                                                                                            \
  attribute void run_transfer_##suffix##_##isa(                                                \
      const T* b, const T* a, std::size_t k, T* st, std::size_t w, const T* x, std::size_t xs, \
      std::size_t xc, T* y, std::size_t ys, std::size_t yc, std::size_t n) {                   \
    run_transfer_impl<native, T>(b, a, k, st, w, x, xs, xc, y, ys, yc, n);                     \
  }

ZEL_SIGNAL_ENTRY(double, d, sse2, , 2)
ZEL_SIGNAL_ENTRY(float, f, sse2, , 4)
ZEL_SIGNAL_ENTRY(double, d, avx2, ZEL_TARGET_AVX2, 4)
ZEL_SIGNAL_ENTRY(float, f, avx2, ZEL_TARGET_AVX2, 8)
ZEL_SIGNAL_ENTRY(double, d, avx512, ZEL_TARGET_AVX512, 8)
ZEL_SIGNAL_ENTRY(float, f, avx512, ZEL_TARGET_AVX512, 8)
#undef ZEL_SIGNAL_ENTRY

#define ZEL_SIGNAL_DISPATCH(function, ...)   \
  switch (zel::detail::simd_path()) {        \
    case zel::detail::SimdPath::avx512:      \
      return function##_avx512(__VA_ARGS__); \
    case zel::detail::SimdPath::avx2:        \
      return function##_avx2(__VA_ARGS__);   \
    default:                                 \
      return function##_sse2(__VA_ARGS__);   \
  }

}  // namespace

std::size_t max_lanes() {
  // From the processor alone, never from the path in force: a streaming filter keeps its state
  // in lane groups, whose layout must not change while it lives.
  static const std::size_t lanes = zel::detail::simd_supported(zel::detail::SimdPath::avx512) ? 8
                                   : zel::detail::simd_supported(zel::detail::SimdPath::avx2) ? 4
                                                                                              : 2;
  return lanes;
}

template <>
void run_sections<double>(const double* c, std::size_t s, bool ss, double* st, std::size_t w,
                          const double* x, std::size_t xs, std::size_t xc, double* y,
                          std::size_t ys, std::size_t yc, std::size_t n) {
  ZEL_SIGNAL_DISPATCH(run_sections_d, c, s, ss, st, w, x, xs, xc, y, ys, yc, n)
}
template <>
void run_sections<float>(const float* c, std::size_t s, bool ss, float* st, std::size_t w,
                         const float* x, std::size_t xs, std::size_t xc, float* y, std::size_t ys,
                         std::size_t yc, std::size_t n) {
  ZEL_SIGNAL_DISPATCH(run_sections_f, c, s, ss, st, w, x, xs, xc, y, ys, yc, n)
}
template <>
void run_transfer<double>(const double* b, const double* a, std::size_t k, double* st,
                          std::size_t w, const double* x, std::size_t xs, std::size_t xc, double* y,
                          std::size_t ys, std::size_t yc, std::size_t n) {
  ZEL_SIGNAL_DISPATCH(run_transfer_d, b, a, k, st, w, x, xs, xc, y, ys, yc, n)
}
template <>
void run_transfer<float>(const float* b, const float* a, std::size_t k, float* st, std::size_t w,
                         const float* x, std::size_t xs, std::size_t xc, float* y, std::size_t ys,
                         std::size_t yc, std::size_t n){
    ZEL_SIGNAL_DISPATCH(run_transfer_f, b, a, k, st, w, x, xs, xc, y, ys, yc, n)}

#define ZEL_SIGNAL_KERNELS(T)                                                                     \
  template void check_block<T>(const char*, const char*, const Block<T>&, bool);                  \
  template void check_block<const T>(const char*, const char*, const Block<const T>&, bool);      \
  template void check_no_partial_overlap<T>(const char*, const Block<const T>&, const Block<T>&); \
  template SectionCoefficients<T> section_coefficients<T>(const char*, std::span<const Section>);

ZEL_SIGNAL_KERNELS(double) ZEL_SIGNAL_KERNELS(float)

#undef ZEL_SIGNAL_KERNELS
#undef ZEL_SIGNAL_DISPATCH

}  // namespace zel::signal::detail
