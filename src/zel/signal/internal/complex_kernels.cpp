#include "zel/signal/internal/complex_kernels.hpp"

#include <algorithm>

#include "zel/signal/internal/lanes.hpp"

// The complex kernels are compiled for AVX2 and the baseline, the processor's version chosen when
// the program loads (an ifunc; the same bits in each, no contraction). Not under
// ThreadSanitizer, whose runtime is not ready when the resolvers run.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEL_COMPLEX_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZEL_COMPLEX_TSAN 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZEL_COMPLEX_TSAN)
#define ZEL_COMPLEX_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZEL_COMPLEX_CLONES
#endif

namespace zel::signal::detail {

namespace {

using Complex = std::complex<double>;

// Direct form II transposed with the K state values in registers as separate real and imaginary
// parts (K known at compile time).
template <std::size_t K>
[[gnu::always_inline]] inline void transfer_fixed(const Complex* b, const Complex* a, Complex* st,
                                                  const Complex* x, std::size_t xs, Complex* y,
                                                  std::size_t ys, std::size_t n) {
  double br[K + 1], bi[K + 1], ar[K + 1], ai[K + 1];
  double zr[K + 1], zi[K + 1];
  for (std::size_t k = 0; k <= K; ++k) {
    br[k] = b[k].real();
    bi[k] = b[k].imag();
    ar[k] = a[k].real();
    ai[k] = a[k].imag();
  }
  for (std::size_t k = 0; k < K; ++k) {
    zr[k] = st[k].real();
    zi[k] = st[k].imag();
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double xr = x[i * xs].real();
    const double xi = x[i * xs].imag();
    double yr = br[0] * xr - bi[0] * xi;
    double yi = br[0] * xi + bi[0] * xr;
    if constexpr (K > 0) {
      yr = zr[0] + yr;
      yi = zi[0] + yi;
      for (std::size_t k = 1; k <= K; ++k) {
        const double nr = (br[k] * xr - bi[k] * xi) - (ar[k] * yr - ai[k] * yi);
        const double ni = (br[k] * xi + bi[k] * xr) - (ar[k] * yi + ai[k] * yr);
        zr[k - 1] = k < K ? zr[k] + nr : nr;
        zi[k - 1] = k < K ? zi[k] + ni : ni;
      }
    }
    y[i * ys] = Complex(yr, yi);
  }
  for (std::size_t k = 0; k < K; ++k)
    st[k] = Complex(zr[k], zi[k]);
}

// Any order, the state in memory.
void transfer_any(const Complex* b, const Complex* a, std::size_t K, Complex* st, const Complex* x,
                  std::size_t xs, Complex* y, std::size_t ys, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double xr = x[i * xs].real();
    const double xi = x[i * xs].imag();
    const double yr = st[0].real() + (b[0].real() * xr - b[0].imag() * xi);
    const double yi = st[0].imag() + (b[0].real() * xi + b[0].imag() * xr);
    for (std::size_t k = 1; k <= K; ++k) {
      const double nr =
          (b[k].real() * xr - b[k].imag() * xi) - (a[k].real() * yr - a[k].imag() * yi);
      const double ni =
          (b[k].real() * xi + b[k].imag() * xr) - (a[k].real() * yi + a[k].imag() * yr);
      st[k - 1] = k < K ? Complex(st[k].real() + nr, st[k].imag() + ni) : Complex(nr, ni);
    }
    y[i * ys] = Complex(yr, yi);
  }
}

ZEL_COMPLEX_CLONES void transfer(const Complex* b, const Complex* a, std::size_t K, Complex* st,
                                const Complex* x, std::size_t xs, Complex* y, std::size_t ys,
                                std::size_t n) {
  switch (K) {
    case 0:
      return transfer_fixed<0>(b, a, st, x, xs, y, ys, n);
    case 1:
      return transfer_fixed<1>(b, a, st, x, xs, y, ys, n);
    case 2:
      return transfer_fixed<2>(b, a, st, x, xs, y, ys, n);
    case 3:
      return transfer_fixed<3>(b, a, st, x, xs, y, ys, n);
    case 4:
      return transfer_fixed<4>(b, a, st, x, xs, y, ys, n);
    case 5:
      return transfer_fixed<5>(b, a, st, x, xs, y, ys, n);
    case 6:
      return transfer_fixed<6>(b, a, st, x, xs, y, ys, n);
    case 7:
      return transfer_fixed<7>(b, a, st, x, xs, y, ys, n);
    case 8:
      return transfer_fixed<8>(b, a, st, x, xs, y, ys, n);
    default:
      return transfer_any(b, a, K, st, x, xs, y, ys, n);
  }
}

// One complex section's coefficients and state, as separate real and imaginary parts.
struct SectionState {
  double b0r, b0i, b1r, b1i, b2r, b2i, a1r, a1i, a2r, a2i;
  double z0r, z0i, z1r, z1i;
};

// One sample through one section: (vr, vi) is the input and is replaced by the output.
//   y = b0 x + z0,  z0 <- b1 x - a1 y + z1,  z1 <- b2 x - a2 y.
[[gnu::always_inline]] inline void section_step(SectionState& s, double& vr, double& vi) {
  const double xr = vr;
  const double xi = vi;
  const double yr = s.z0r + (s.b0r * xr - s.b0i * xi);
  const double yi = s.z0i + (s.b0r * xi + s.b0i * xr);
  s.z0r = (s.b1r * xr - s.b1i * xi) - (s.a1r * yr - s.a1i * yi) + s.z1r;
  s.z0i = (s.b1r * xi + s.b1i * xr) - (s.a1r * yi + s.a1i * yr) + s.z1i;
  s.z1r = (s.b2r * xr - s.b2i * xi) - (s.a2r * yr - s.a2i * yi);
  s.z1i = (s.b2r * xi + s.b2i * xr) - (s.a2r * yi + s.a2i * yr);
  vr = yr;
  vi = yi;
}

// The steps [i0, n) of sections_skewed, in which every section has a sample, with section s in
// lane s of four-element vectors (separate real and imaginary parts): each lane does the
// arithmetic of section_step, element-wise, so the results are those of the scalar steps. The
// state and the previous outputs come from q, pr, pi and go back there. Returns n.
using V4 = double __attribute__((vector_size(32)));

template <std::size_t NS>
[[gnu::always_inline]] inline std::size_t lanes_middle(SectionState* q, double* pr, double* pi,
                                                       const Complex* x, std::size_t xs, Complex* y,
                                                       std::size_t ys, std::size_t i0,
                                                       std::size_t n) {
  V4 b0r{}, b0i{}, b1r{}, b1i{}, b2r{}, b2i{}, a1r{}, a1i{}, a2r{}, a2i{};
  V4 z0r{}, z0i{}, z1r{}, z1i{}, hr{}, hi{};
  for (std::size_t s = 0; s < NS; ++s) {
    b0r[s] = q[s].b0r, b0i[s] = q[s].b0i, b1r[s] = q[s].b1r, b1i[s] = q[s].b1i;
    b2r[s] = q[s].b2r, b2i[s] = q[s].b2i, a1r[s] = q[s].a1r, a1i[s] = q[s].a1i;
    a2r[s] = q[s].a2r, a2i[s] = q[s].a2i;
    z0r[s] = q[s].z0r, z0i[s] = q[s].z0i, z1r[s] = q[s].z1r, z1i[s] = q[s].z1i;
  }
  for (std::size_t s = 0; s + 1 < NS; ++s) {
    hr[s] = pr[s];
    hi[s] = pi[s];
  }
  for (std::size_t i = i0; i < n; ++i) {
    // Lane 0 takes the new sample, lane s the output of lane s - 1 in the previous step.
    const V4 xin_r = {x[i * xs].real(), 0.0, 0.0, 0.0};
    const V4 xin_i = {x[i * xs].imag(), 0.0, 0.0, 0.0};
    const V4 vr = __builtin_shufflevector(hr, xin_r, 4, 0, 1, 2);
    const V4 vi = __builtin_shufflevector(hi, xin_i, 4, 0, 1, 2);
    const V4 yr = z0r + (b0r * vr - b0i * vi);
    const V4 yi = z0i + (b0r * vi + b0i * vr);
    z0r = (b1r * vr - b1i * vi) - (a1r * yr - a1i * yi) + z1r;
    z0i = (b1r * vi + b1i * vr) - (a1r * yi + a1i * yr) + z1i;
    z1r = (b2r * vr - b2i * vi) - (a2r * yr - a2i * yi);
    z1i = (b2r * vi + b2i * vr) - (a2r * yi + a2i * yr);
    hr = yr;
    hi = yi;
    y[(i - (NS - 1)) * ys] = Complex(yr[NS - 1], yi[NS - 1]);
  }
  for (std::size_t s = 0; s < NS; ++s) {
    q[s].z0r = z0r[s], q[s].z0i = z0i[s], q[s].z1r = z1r[s], q[s].z1i = z1i[s];
  }
  for (std::size_t s = 0; s + 1 < NS; ++s) {
    pr[s] = hr[s];
    pi[s] = hi[s];
  }
  return n;
}

// NS (1 to 4) sections over n samples with their state in registers, skewed by one sample: in
// step i section s filters sample i - s, its input being what section s - 1 made in step i - 1,
// so the sections of one step do not wait on each other and only each section's own recursion
// is serial. Every section does exactly the arithmetic of section_step on its samples in order.
template <std::size_t NS>
[[gnu::always_inline]] inline void sections_skewed(const Complex* c, Complex* st, const Complex* x,
                                                   std::size_t xs, Complex* y, std::size_t ys,
                                                   std::size_t n) {
  SectionState q[NS];
  for (std::size_t s = 0; s < NS; ++s) {
    const Complex* k = c + 5 * s;
    q[s] = {k[0].real(),          k[0].imag(),         k[1].real(),      k[1].imag(),
            k[2].real(),          k[2].imag(),         k[3].real(),      k[3].imag(),
            k[4].real(),          k[4].imag(),         st[2 * s].real(), st[2 * s].imag(),
            st[2 * s + 1].real(), st[2 * s + 1].imag()};
  }
  double pr[NS] = {}, pi[NS] = {};  // the output of section s in the previous step
  // Sections first to last in step i, the last first so that each reads p before the section
  // below replaces it.
  const auto step = [&](std::size_t i, std::size_t first, std::size_t last)
      __attribute__((always_inline)) {
    for (std::size_t s = NS; s-- > 0;) {
      if (s < first || s > last) continue;
      double vr, vi;
      if (s == 0) {
        vr = x[i * xs].real();
        vi = x[i * xs].imag();
      } else {
        vr = pr[s - 1];
        vi = pi[s - 1];
      }
      section_step(q[s], vr, vi);
      if (s + 1 == NS) {
        y[(i - s) * ys] = Complex(vr, vi);
      } else {
        pr[s] = vr;
        pi[s] = vi;
      }
    }
  };
  if (n > 0) {
    std::size_t i = 0;
    for (; i < NS - 1 && i < n + NS - 1; ++i)
      step(i, i >= n ? i - n + 1 : 0, i);
    if constexpr (NS > 1) {
      if (i < n) i = lanes_middle<NS>(q, pr, pi, x, xs, y, ys, i, n);
    }
    for (; i < n; ++i)
      step(i, 0, NS - 1);
    for (; i < n + NS - 1; ++i)
      step(i, i >= n ? i - n + 1 : 0, NS - 1);
  }
  for (std::size_t s = 0; s < NS; ++s) {
    st[2 * s] = Complex(q[s].z0r, q[s].z0i);
    st[2 * s + 1] = Complex(q[s].z1r, q[s].z1i);
  }
}

ZEL_COMPLEX_CLONES void sections(const Complex* c, std::size_t count, Complex* st, const Complex* x,
                                std::size_t xs, Complex* y, std::size_t ys, std::size_t n) {
  switch (count) {
    case 1:
      return sections_skewed<1>(c, st, x, xs, y, ys, n);
    case 2:
      return sections_skewed<2>(c, st, x, xs, y, ys, n);
    case 3:
      return sections_skewed<3>(c, st, x, xs, y, ys, n);
    default:
      return sections_skewed<4>(c, st, x, xs, y, ys, n);
  }
}

}  // namespace

void run_transfer_complex(const Complex* b, const Complex* a, std::size_t order, Complex* state,
                          const Complex* x, std::size_t xs, Complex* y, std::size_t ys,
                          std::size_t n) {
  transfer(b, a, order, state, x, xs, y, ys, n);
}

void run_sections_complex(const Complex* coef, std::size_t count, Complex* state, const Complex* x,
                          std::size_t xs, Complex* y, std::size_t ys, std::size_t n) {
  // Four sections at a time; the first group reads x, later groups filter y in place.
  for (std::size_t s = 0; s < count; s += 4) {
    const std::size_t m = std::min<std::size_t>(4, count - s);
    sections(coef + 5 * s, m, state + 2 * s, s == 0 ? x : y, s == 0 ? xs : ys, y, ys, n);
  }
}

ZEL_COMPLEX_CLONES bool all_finite(const double* p, std::size_t n) {
  constexpr std::size_t kAcc = 8;
  double acc[kAcc] = {};
  std::size_t i = 0;
  for (; i + kAcc <= n; i += kAcc)
    for (std::size_t k = 0; k < kAcc; ++k)
      acc[k] += p[i + k] * 0.0;
  for (; i < n; ++i)
    acc[0] += p[i] * 0.0;
  double sum = 0.0;
  for (std::size_t k = 0; k < kAcc; ++k)
    sum += acc[k];
  return sum == 0.0;
}

}  // namespace zel::signal::detail
