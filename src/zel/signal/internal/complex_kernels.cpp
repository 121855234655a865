#include "zel/signal/internal/complex_kernels.hpp"

#include <algorithm>

#include "zel/signal/internal/lanes.hpp"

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

ZEL_SIGNAL_CLONES void transfer(const Complex* b, const Complex* a, std::size_t K, Complex* st,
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

// One section over n samples, its state in registers; reads x (stride xs), writes y (stride ys).
ZEL_SIGNAL_CLONES void section(const Complex* c, Complex* st, const Complex* x, std::size_t xs,
                               Complex* y, std::size_t ys, std::size_t n) {
  const double b0r = c[0].real(), b0i = c[0].imag(), b1r = c[1].real(), b1i = c[1].imag();
  const double b2r = c[2].real(), b2i = c[2].imag(), a1r = c[3].real(), a1i = c[3].imag();
  const double a2r = c[4].real(), a2i = c[4].imag();
  double z0r = st[0].real(), z0i = st[0].imag(), z1r = st[1].real(), z1i = st[1].imag();
  for (std::size_t i = 0; i < n; ++i) {
    const double xr = x[i * xs].real();
    const double xi = x[i * xs].imag();
    const double yr = z0r + (b0r * xr - b0i * xi);
    const double yi = z0i + (b0r * xi + b0i * xr);
    z0r = (b1r * xr - b1i * xi) - (a1r * yr - a1i * yi) + z1r;
    z0i = (b1r * xi + b1i * xr) - (a1r * yi + a1i * yr) + z1i;
    z1r = (b2r * xr - b2i * xi) - (a2r * yr - a2i * yi);
    z1i = (b2r * xi + b2i * xr) - (a2r * yi + a2i * yr);
    y[i * ys] = Complex(yr, yi);
  }
  st[0] = Complex(z0r, z0i);
  st[1] = Complex(z1r, z1i);
}

}  // namespace

void run_transfer_complex(const Complex* b, const Complex* a, std::size_t order, Complex* state,
                          const Complex* x, std::size_t xs, Complex* y, std::size_t ys,
                          std::size_t n) {
  transfer(b, a, order, state, x, xs, y, ys, n);
}

void run_sections_complex(const Complex* coef, std::size_t sections, Complex* state,
                          const Complex* x, std::size_t xs, Complex* y, std::size_t ys,
                          std::size_t n) {
  // Blocks of samples through every section in turn, so that a block stays in cache between
  // sections; the first section reads x, the later ones filter the block of y in place.
  constexpr std::size_t kBlock = 1024;
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t m = std::min(kBlock, n - at);
    for (std::size_t s = 0; s < sections; ++s) {
      if (s == 0)
        section(coef, state, x + at * xs, xs, y + at * ys, ys, m);
      else
        section(coef + 5 * s, state + 2 * s, y + at * ys, ys, y + at * ys, ys, m);
    }
  }
}

}  // namespace zel::signal::detail
