#include "zel/stats/moments.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "zel/core/numeric_error.hpp"
#include "zel/stats/internal/messages.hpp"
#include "zel/stats/internal/pairwise_sums.hpp"

namespace zel::stats {

namespace {

using internal::Format;
using internal::Lanes;
using internal::load_lanes;
using internal::load_partial;

// Pairwise sum of x[i] - shift over i < n (the lanes past the end get x = shift).
ZEL_STATS_CLONES double shifted_sum(const double* x, std::size_t n, double shift) {
  const auto s = internal::pairwise_sums<1>(
      n,
      [&](std::size_t i, Lanes* t) {
        Lanes v;
        load_lanes(v, x + i);
        t[0] += v - shift;
      },
      [&](std::size_t i, std::size_t count, Lanes* t) {
        Lanes v;
        load_partial(v, x + i, count, shift);
        t[0] += v - shift;
      });
  return s[0];
}

// a = |v| lane by lane: v with its sign bits cleared.
[[gnu::always_inline]] inline void abs_lanes(Lanes& a, const Lanes& v) {
  typedef long long Bits __attribute__((vector_size(sizeof(Lanes))));
  Bits bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0x7fffffffffffffffLL;
  std::memcpy(&a, &bits, sizeof a);
}

// Pairwise sums of d, |d|, d^2, d^3 and d^4 over d = (x[i] - m) - c, the deviation from the
// mean m + c held as two doubles (x - m is exact for x near m, so d keeps its digits).
ZEL_STATS_CLONES std::array<double, 5> deviation_sums(const double* x, std::size_t n, double m,
                                                      double c) {
  const auto add = [m, c](Lanes* t, const Lanes& v, const Lanes& keep) {
    const Lanes d = ((v - m) - c) * keep;
    const Lanes d2 = d * d;
    t[0] += d;
    Lanes a;
    abs_lanes(a, d);
    t[1] += a;
    t[2] += d2;
    t[3] += d2 * d;
    t[4] += d2 * d2;
  };
  constexpr Lanes kOnes = {1, 1, 1, 1, 1, 1, 1, 1};
  return internal::pairwise_sums<5>(
      n,
      [&](std::size_t i, Lanes* t) {
        Lanes v;
        load_lanes(v, x + i);
        add(t, v, kOnes);
      },
      [&](std::size_t i, std::size_t count, Lanes* t) {
        Lanes v;
        load_partial(v, x + i, count, m);
        Lanes keep = {};
        for (std::size_t l = 0; l < count; ++l)
          keep[l] = 1;
        add(t, v, keep);
      });
}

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
MomentsResult moments(std::span<const double> data) {
  const std::size_t count = data.size();
  if (count < 2) {
    throw std::invalid_argument(Format("moments: at least 2 values are needed, got %zu", count));
  }
  const double n = static_cast<double>(count);
  const double m = shifted_sum(data.data(), count, 0.0) / n;
  if (!std::isfinite(m)) refuse(data);
  const double c = shifted_sum(data.data(), count, m) / n;
  const auto s = deviation_sums(data.data(), count, m, c);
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

}  // namespace zel::stats
