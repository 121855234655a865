#include "zel/fit/internal/fit_statistics.hpp"

#include <array>

#include "zel/core/internal/distributions.hpp"

namespace zel::fit::internal {

// The inversion of Student's t costs about as much as a whole fit of 21 points, and fits of
// many curves share their (level, dof): the last few quantiles are kept per thread. The cached
// value is the one the inversion returned, so results do not depend on what was fitted before.
// The quantile is taken of the upper tail (1 - level) / 2, exact for every level in (0, 1).
double StudentQuantile(const char* fn, double level, std::size_t dof) {
  struct Entry {
    double level = 0;
    std::size_t dof = 0;  // 0: empty (a fit has dof >= 1)
    double quantile = 0;
  };
  constexpr std::size_t kEntries = 4;
  thread_local std::array<Entry, kEntries> cache{};
  thread_local std::size_t next = 0;
  for (const Entry& e : cache)
    if (e.dof == dof && e.level == level) return e.quantile;
  const double q =
      zel::detail::student_t_upper_quantile(fn, (1 - level) / 2, static_cast<double>(dof));
  cache[next] = {level, dof, q};
  next = (next + 1) % kEntries;
  return q;
}

// Without sigma every w_i is 1, which the products and the sum of weights (exactly n) drop
// without changing a bit.
double TotalSumOfSquares(std::span<const double> y, std::span<const double> sigma) {
  const std::size_t n = y.size();
  if (sigma.empty()) {
    double sy = 0;
    for (std::size_t i = 0; i < n; ++i)
      sy += y[i];
    const double mean = sy / static_cast<double>(n);
    double sst = 0;
    for (std::size_t i = 0; i < n; ++i)
      sst += (y[i] - mean) * (y[i] - mean);
    return sst;
  }
  double sw = 0;
  double swy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 1.0 / (sigma[i] * sigma[i]);
    sw += w;
    swy += w * y[i];
  }
  const double mean = swy / sw;
  double sst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 1.0 / (sigma[i] * sigma[i]);
    sst += w * (y[i] - mean) * (y[i] - mean);
  }
  return sst;
}

// The regularised upper incomplete gamma function Q(dof / 2, chi2 / 2).
double ChiSquareUpperTail(const char* fn, double chi2, std::size_t dof) {
  return zel::detail::chi_square_upper(fn, chi2, static_cast<double>(dof));
}

}  // namespace zel::fit::internal
