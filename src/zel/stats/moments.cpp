#include "zel/stats/moments.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "zel/core/numeric_error.hpp"
#include "zel/stats/internal/messages.hpp"
#include "zel/stats/internal/pairwise_sums.hpp"
#include "zel/stats/internal/versions.hpp"

namespace zel::stats {

namespace {

using internal::Block;
using internal::Format;
using internal::Isa;
using internal::kLanes;
using internal::load_block;
using internal::load_partial;

// Pairwise sum of x[i] - shift over i < n (the lanes past the end get x = shift).
template <std::size_t W>
[[gnu::always_inline]] inline double shifted_sum_impl(const double* x, std::size_t n,
                                                      double shift) {
  using B = Block<W>;
  const auto s = internal::pairwise_sums<W, 1>(
      n, [&](std::size_t i, B* t) ZEL_STATS_INLINE { t[0] += load_block<W>(x + i) - shift; },
      [&](std::size_t i, std::size_t count, B* t)
          ZEL_STATS_INLINE { t[0] += load_partial<W>(x + i, count, shift) - shift; });
  return s[0];
}
ZEL_STATS_VARIANTS(double, shifted_sum, (const double* x, std::size_t n, double shift),
                   (x, n, shift))

// Sums of d, |d|, d^2, d^3 and d^4.
using PowerSums = std::array<double, 5>;

// Pairwise sums of d, |d|, d^2, d^3 and d^4 over d = (x[i] - m) - c, the deviation from the
// mean m + c held as two doubles (x - m is exact for x near m, so d keeps its digits). The
// lanes past the end get keep = 0, so d = 0.
template <std::size_t W>
[[gnu::always_inline]] inline PowerSums deviation_sums_impl(const double* x, std::size_t n,
                                                            double m, double c) {
  using B = Block<W>;
  const auto add = [m, c](B* t, const B& v, const B& keep) ZEL_STATS_INLINE {
    const B d = ((v - m) - c) * keep;
    const B d2 = d * d;
    t[0] += d;
    t[1] += internal::abs_block(d);
    t[2] += d2;
    t[3] += d2 * d;
    t[4] += d2 * d2;
  };
  constexpr double kOnes[kLanes] = {1, 1, 1, 1, 1, 1, 1, 1};
  return internal::pairwise_sums<W, 5>(
      n,
      [&](std::size_t i, B* t)
          ZEL_STATS_INLINE { add(t, load_block<W>(x + i), load_block<W>(kOnes)); },
      [&](std::size_t i, std::size_t count, B* t) ZEL_STATS_INLINE {
        add(t, load_partial<W>(x + i, count, m), load_partial<W>(kOnes, count, 0.0));
      });
}
ZEL_STATS_VARIANTS(PowerSums, deviation_sums, (const double* x, std::size_t n, double m, double c),
                   (x, n, m, c))

// Throws std::invalid_argument at the first non-finite value, else zel::numeric_error: a sum
// over finite data overflowed.
[[noreturn]] void refuse(std::span<const double> data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!std::isfinite(data[i])) {
      throw std::invalid_argument(
          Format("moments: data must be finite, got data[%zu] = %.17g", i, data[i]));
    }
  }
  throw numeric_error("moments: a sum of powers of the data overflows; rescale the data");
}

}  // namespace

// Mean m = sum x / n, its correction c = sum (x - m) / n, then about m + c:
//   adev = sum |d| / n,  var = (sum d^2 - (sum d)^2 / n) / (n - 1),  sdev = sqrt(var),
//   skew = sum d^3 / (n var sdev),  kurtosis = sum d^4 / (n var^2) - 3.
MomentsResult internal::moments_with(Isa isa, std::span<const double> data) {
  const std::size_t count = data.size();
  if (count < 2) {
    throw std::invalid_argument(Format("moments: at least 2 values are needed, got %zu", count));
  }
  const double n = static_cast<double>(count);
  const double m = shifted_sum_for(isa)(data.data(), count, 0.0) / n;
  if (!std::isfinite(m)) refuse(data);
  const double c = shifted_sum_for(isa)(data.data(), count, m) / n;
  const auto s = deviation_sums_for(isa)(data.data(), count, m, c);
  for (double v : s) {
    if (!std::isfinite(v)) refuse(data);
  }
  MomentsResult r;
  r.mean = m + c;
  r.adev = s[1] / n;
  r.var = (s[2] - s[0] * s[0] / n) / (n - 1);
  r.sdev = std::sqrt(r.var);
  if (!(r.var > 0)) {
    throw numeric_error("moments: no skewness or kurtosis when the variance is 0");
  }
  r.skew = s[3] / (r.var * n * r.sdev);
  r.kurtosis = s[4] / (r.var * n * r.var) - 3;
  if (!std::isfinite(r.skew) || !std::isfinite(r.kurtosis)) {
    throw numeric_error("moments: the skewness or kurtosis overflows; rescale the data");
  }
  return r;
}

MomentsResult moments(std::span<const double> data) {
  return internal::moments_with(internal::best_isa(), data);
}

}  // namespace zel::stats
