#include "zel/signal/internal/kernels.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "zel/signal/internal/messages.hpp"

namespace zel::signal::detail {

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

// a * b + c, or kMax when it does not fit.
std::size_t mul_add(std::size_t a, std::size_t b, std::size_t c) {
  if (a != 0 && b > (kMax - c) / a) return kMax;
  return a * b + c;
}

// Sections in chunks of up to four held in registers; the lane loop is innermost so that it
// vectorises across channels.
template <typename T, std::size_t W, std::size_t NS>
void sections_chunk(const T* c, T* state, const T* x, std::size_t xs, std::size_t xc, T* y,
                    std::size_t ys, std::size_t yc, std::size_t n) {
  T b0[NS], b1[NS], b2[NS], a1[NS], a2[NS];
  T z0[NS][W], z1[NS][W];
  for (std::size_t s = 0; s < NS; ++s) {
    b0[s] = c[5 * s];
    b1[s] = c[5 * s + 1];
    b2[s] = c[5 * s + 2];
    a1[s] = c[5 * s + 3];
    a2[s] = c[5 * s + 4];
    for (std::size_t l = 0; l < W; ++l) {
      z0[s][l] = state[(2 * s) * W + l];
      z1[s][l] = state[(2 * s + 1) * W + l];
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    T cur[W];
    for (std::size_t l = 0; l < W; ++l)
      cur[l] = x[l * xc + i * xs];
    for (std::size_t s = 0; s < NS; ++s) {
      for (std::size_t l = 0; l < W; ++l) {
        const T xn = b0[s] * cur[l] + z0[s][l];
        z0[s][l] = b1[s] * cur[l] - a1[s] * xn + z1[s][l];
        z1[s][l] = b2[s] * cur[l] - a2[s] * xn;
        cur[l] = xn;
      }
    }
    for (std::size_t l = 0; l < W; ++l)
      y[l * yc + i * ys] = cur[l];
  }
  for (std::size_t s = 0; s < NS; ++s)
    for (std::size_t l = 0; l < W; ++l) {
      state[(2 * s) * W + l] = z0[s][l];
      state[(2 * s + 1) * W + l] = z1[s][l];
    }
}

template <typename T, std::size_t W>
void sections_lanes(const T* c, std::size_t sections, T* state, const T* x, std::size_t xs,
                    std::size_t xc, T* y, std::size_t ys, std::size_t yc, std::size_t n) {
  // The first chunk reads x; later chunks filter y in place (a cascade).
  for (std::size_t s = 0; s < sections; s += 4) {
    const std::size_t count = sections - s < 4 ? sections - s : 4;
    const T* in = s == 0 ? x : y;
    const std::size_t is = s == 0 ? xs : ys;
    const std::size_t ic = s == 0 ? xc : yc;
    T* st = state + 2 * s * W;
    const T* cc = c + 5 * s;
    switch (count) {
      case 1:
        sections_chunk<T, W, 1>(cc, st, in, is, ic, y, ys, yc, n);
        break;
      case 2:
        sections_chunk<T, W, 2>(cc, st, in, is, ic, y, ys, yc, n);
        break;
      case 3:
        sections_chunk<T, W, 3>(cc, st, in, is, ic, y, ys, yc, n);
        break;
      default:
        sections_chunk<T, W, 4>(cc, st, in, is, ic, y, ys, yc, n);
        break;
    }
  }
}

template <typename T, std::size_t W>
void transfer_lanes(const T* b, const T* a, std::size_t K, T* z, const T* x, std::size_t xs,
                    std::size_t xc, T* y, std::size_t ys, std::size_t yc, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    T xn[W], yn[W];
    for (std::size_t l = 0; l < W; ++l)
      xn[l] = x[l * xc + i * xs];
    if (K == 0) {
      for (std::size_t l = 0; l < W; ++l)
        yn[l] = xn[l] * b[0];
    } else {
      for (std::size_t l = 0; l < W; ++l)
        yn[l] = z[l] + b[0] * xn[l];
      for (std::size_t k = 0; k + 1 < K; ++k)
        for (std::size_t l = 0; l < W; ++l)
          z[k * W + l] = z[(k + 1) * W + l] + xn[l] * b[k + 1] - yn[l] * a[k + 1];
      for (std::size_t l = 0; l < W; ++l)
        z[(K - 1) * W + l] = xn[l] * b[K] - yn[l] * a[K];
    }
    for (std::size_t l = 0; l < W; ++l)
      y[l * yc + i * ys] = yn[l];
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
std::vector<T> section_coefficients(const char* function, std::span<const Section> sos) {
  if (sos.empty()) fail(function, "sos must hold at least one section, got 0");
  std::vector<T> c;
  c.reserve(5 * sos.size());
  for (std::size_t s = 0; s < sos.size(); ++s) {
    for (const double v : sos[s])
      if (!std::isfinite(v))
        fail(function, "sos must be finite, got " + number(v) + " in section " +
                           number(static_cast<long long>(s)));
    if (sos[s][3] != 1.0)
      fail(function, "sos[:, 3] must be 1, got " + number(sos[s][3]) + " in section " +
                         number(static_cast<long long>(s)));
    for (const std::size_t j :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{5}})
      c.push_back(static_cast<T>(sos[s][j]));
  }
  return c;
}

template <typename T>
void run_sections(const T* coef, std::size_t sections, T* state, std::size_t lanes, const T* x,
                  std::size_t xs, std::size_t xc, T* y, std::size_t ys, std::size_t yc,
                  std::size_t n) {
  switch (lanes) {
    case 8:
      sections_lanes<T, 8>(coef, sections, state, x, xs, xc, y, ys, yc, n);
      break;
    case 4:
      sections_lanes<T, 4>(coef, sections, state, x, xs, xc, y, ys, yc, n);
      break;
    case 2:
      sections_lanes<T, 2>(coef, sections, state, x, xs, xc, y, ys, yc, n);
      break;
    default:
      sections_lanes<T, 1>(coef, sections, state, x, xs, xc, y, ys, yc, n);
      break;
  }
}

template <typename T>
void run_transfer(const T* b, const T* a, std::size_t order, T* state, std::size_t lanes,
                  const T* x, std::size_t xs, std::size_t xc, T* y, std::size_t ys, std::size_t yc,
                  std::size_t n) {
  switch (lanes) {
    case 8:
      transfer_lanes<T, 8>(b, a, order, state, x, xs, xc, y, ys, yc, n);
      break;
    case 4:
      transfer_lanes<T, 4>(b, a, order, state, x, xs, xc, y, ys, yc, n);
      break;
    case 2:
      transfer_lanes<T, 2>(b, a, order, state, x, xs, xc, y, ys, yc, n);
      break;
    default:
      transfer_lanes<T, 1>(b, a, order, state, x, xs, xc, y, ys, yc, n);
      break;
  }
}

#define ZEL_SIGNAL_KERNELS(T)                                                                     \
  template void check_block<T>(const char*, const char*, const Block<T>&, bool);                  \
  template void check_block<const T>(const char*, const char*, const Block<const T>&, bool);      \
  template void check_no_partial_overlap<T>(const char*, const Block<const T>&, const Block<T>&); \
  template std::vector<T> section_coefficients<T>(const char*, std::span<const Section>);         \
  template void run_sections<T>(const T*, std::size_t, T*, std::size_t, const T*, std::size_t,    \
                                std::size_t, T*, std::size_t, std::size_t, std::size_t);          \
  template void run_transfer<T>(const T*, const T*, std::size_t, T*, std::size_t, const T*,       \
                                std::size_t, std::size_t, T*, std::size_t, std::size_t,           \
                                std::size_t);

ZEL_SIGNAL_KERNELS(double)
ZEL_SIGNAL_KERNELS(float)

#undef ZEL_SIGNAL_KERNELS

}  // namespace zel::signal::detail
