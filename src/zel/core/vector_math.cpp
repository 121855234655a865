#include "zel/core/internal/vector_math.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "zel/core/internal/simd.hpp"
#include "zel/core/internal/vector_math_lanes.hpp"

// Lane values pass by value only between always-inline functions (see simd_lanes.hpp).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace zel::detail::vmath {

namespace {

__extension__ typedef unsigned __int128 U128;

// 2/pi in binary: word w holds bits 64 w + 1 ... 64 w + 64 after the binary point.
constexpr std::uint64_t kTwoOverPi[20] = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561,
    0xb7246e3a424dd2e0, 0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484,
    0xe99c7026b45f7e41, 0x3991d639835339f4, 0x9c845f8bbdf9283b, 0x1ff897ffde05980f,
    0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d, 0x7527bac7ebe5f17b,
    0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab, 0xf0cfbc209af4361d};

// 64 bits of 2/pi starting at bit j (bit 1 the first after the binary point; bits at j <= 0
// are zero). -62 <= j <= 1089.
std::uint64_t two_over_pi_bits(long j) noexcept {
  if (j <= 0) return kTwoOverPi[0] >> (1 - j);
  const auto w = static_cast<std::size_t>((j - 1) / 64);
  const auto o = static_cast<unsigned>((j - 1) % 64);
  if (o == 0) return kTwoOverPi[w];
  return (kTwoOverPi[w] << o) | (kTwoOverPi[w + 1] >> (64 - o));
}

// a b = p + e exactly (Dekker, with Veltkamp's split; no FMA).
void two_product(double a, double b, double& p, double& e) noexcept {
  const double ca = 134217729.0 * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = 134217729.0 * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  p = a * b;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

}  // namespace

// |x| = m 2^E with m a 53-bit integer. Bits of 2/pi before i0 = E - 1 contribute multiples of 4
// to x 2/pi and are dropped; the next 192 bits B give x 2/pi = m B 2^-190 (mod 4) to within
// 2^-137. Y = m B mod 2^192: its top two bits are the quadrant, the rest the fraction, rounded
// to the nearest quadrant and kept to 128 bits, then multiplied by pi/2 in double-double.
void reduce_large(double x, std::uint64_t& n, double& hi, double& lo) noexcept {
  const auto u = std::bit_cast<std::uint64_t>(x);
  const auto biased = static_cast<long>((u >> 52) & 0x7ff);
  if (biased == 0x7ff) {
    hi = x - x;
    lo = 0.0;
    n = 0;
    return;
  }
  const std::uint64_t m = (u & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const long i0 = biased - 1075 - 1;
  const std::uint64_t w0 = two_over_pi_bits(i0);
  const std::uint64_t w1 = two_over_pi_bits(i0 + 64);
  const std::uint64_t w2 = two_over_pi_bits(i0 + 128);
  const U128 p2 = static_cast<U128>(m) * w2;
  const U128 p1 = static_cast<U128>(m) * w1;
  const std::uint64_t p0 = m * w0;  // only its low 64 bits stay below 2^192
  const auto y0 = static_cast<std::uint64_t>(p2);
  const U128 mid = (p2 >> 64) + static_cast<std::uint64_t>(p1);
  const auto y1 = static_cast<std::uint64_t>(mid);
  const std::uint64_t y2 =
      p0 + static_cast<std::uint64_t>(p1 >> 64) + static_cast<std::uint64_t>(mid >> 64);
  std::uint64_t q = y2 >> 62;
  U128 f = (static_cast<U128>(y2 & ((std::uint64_t{1} << 62) - 1)) << 66) |
           (static_cast<U128>(y1) << 2) | (y0 >> 62);
  const bool negative = (f >> 127) != 0;
  if (negative) {
    q += 1;
    f = U128{0} - f;
  }
  // The fraction is f 2^-128; no double comes closer than about 2^-62 to a multiple of pi/2
  // (in units of pi/2), so f is far from 0 and keeps at least 66 significant bits.
  const auto top = static_cast<std::uint64_t>(f >> 64);
  const int lz =
      top != 0 ? __builtin_clzll(top) : 64 + __builtin_clzll(static_cast<std::uint64_t>(f) | 1);
  f <<= lz;
  const auto a = static_cast<std::uint64_t>(f >> 75);
  const auto b = static_cast<std::uint64_t>(f >> 22) & ((std::uint64_t{1} << 53) - 1);
  const double fh = std::ldexp(static_cast<double>(a), -(53 + lz));
  const double fl = std::ldexp(static_cast<double>(b), -(106 + lz));
  double ph, pl;
  two_product(fh, 0x1.921fb54442d18p+0, ph, pl);
  pl = pl + (fh * 0x1.1a62633145c07p-54 + fl * 0x1.921fb54442d18p+0);
  double h = ph + pl;
  double l = pl - (h - ph);
  if (negative != (x < 0.0)) {
    h = -h;
    l = -l;
  }
  if (x < 0.0) q = std::uint64_t{0} - q;
  n = q;
  hi = h;
  lo = l;
}

double exp(double x) noexcept {
  return lanes::exp(x);
}
double sin(double x) noexcept {
  return lanes::sin(x);
}
double cos(double x) noexcept {
  return lanes::cos(x);
}
void sincos(double x, double& s, double& c) noexcept {
  lanes::sincos(x, s, c);
}

namespace {

enum class Op { exp, sin, cos };

template <Op op, class V>
ZEL_LANE_INLINE V apply(V v) {
  if constexpr (op == Op::exp)
    return lanes::exp(v);
  else if constexpr (op == Op::sin)
    return lanes::sin(v);
  else
    return lanes::cos(v);
}

// y[i] = op(x[i]), W lanes at a time, the rest one by one (the same operations either way).
template <Op op, std::size_t W>
ZEL_LANE_INLINE void map_lanes(const double* x, double* y, std::size_t n) {
  using V = simd::Doubles<W>;
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    V v;
    std::memcpy(&v, x + i, sizeof v);
    v = apply<op>(v);
    std::memcpy(y + i, &v, sizeof v);
  }
  for (; i < n; ++i)
    y[i] = apply<op>(x[i]);
}

template <std::size_t W>
ZEL_LANE_INLINE void sincos_lanes(const double* x, double* s, double* c, std::size_t n) {
  using V = simd::Doubles<W>;
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    V v, vs, vc;
    std::memcpy(&v, x + i, sizeof v);
    lanes::sincos(v, vs, vc);
    std::memcpy(s + i, &vs, sizeof vs);
    std::memcpy(c + i, &vc, sizeof vc);
  }
  for (; i < n; ++i)
    lanes::sincos(x[i], s[i], c[i]);
}

template <Op op>
void map_sse2(const double* x, double* y, std::size_t n) {
  map_lanes<op, 2>(x, y, n);
}
template <Op op>
ZEL_TARGET_AVX2 void map_avx2(const double* x, double* y, std::size_t n) {
  map_lanes<op, 4>(x, y, n);
}
template <Op op>
ZEL_TARGET_AVX512 void map_avx512(const double* x, double* y, std::size_t n) {
  map_lanes<op, 8>(x, y, n);
}
void sincos_sse2(const double* x, double* s, double* c, std::size_t n) {
  sincos_lanes<2>(x, s, c, n);
}
ZEL_TARGET_AVX2 void sincos_avx2(const double* x, double* s, double* c, std::size_t n) {
  sincos_lanes<4>(x, s, c, n);
}
ZEL_TARGET_AVX512 void sincos_avx512(const double* x, double* s, double* c, std::size_t n) {
  sincos_lanes<8>(x, s, c, n);
}

void check_size(const char* function, const char* argument, std::size_t size, std::size_t want) {
  if (size != want)
    throw std::invalid_argument(std::string(function) + ": " + argument +
                                " must have the size of x, " + std::to_string(want) + ", got " +
                                std::to_string(size));
}

template <Op op>
void map(const char* function, std::span<const double> x, std::span<double> y) {
  check_size(function, "y", y.size(), x.size());
  switch (simd_path()) {
    case SimdPath::avx512:
      return map_avx512<op>(x.data(), y.data(), x.size());
    case SimdPath::avx2:
      return map_avx2<op>(x.data(), y.data(), x.size());
    default:
      return map_sse2<op>(x.data(), y.data(), x.size());
  }
}

}  // namespace

void exp(std::span<const double> x, std::span<double> y) {
  map<Op::exp>("vmath::exp", x, y);
}
void sin(std::span<const double> x, std::span<double> y) {
  map<Op::sin>("vmath::sin", x, y);
}
void cos(std::span<const double> x, std::span<double> y) {
  map<Op::cos>("vmath::cos", x, y);
}
void sincos(std::span<const double> x, std::span<double> s, std::span<double> c) {
  check_size("vmath::sincos", "s", s.size(), x.size());
  check_size("vmath::sincos", "c", c.size(), x.size());
  if (!s.empty() && s.data() == c.data())
    throw std::invalid_argument("vmath::sincos: s and c must be distinct buffers");
  switch (simd_path()) {
    case SimdPath::avx512:
      return sincos_avx512(x.data(), s.data(), c.data(), x.size());
    case SimdPath::avx2:
      return sincos_avx2(x.data(), s.data(), c.data(), x.size());
    default:
      return sincos_sse2(x.data(), s.data(), c.data(), x.size());
  }
}

}  // namespace zel::detail::vmath
