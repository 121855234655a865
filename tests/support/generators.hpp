#pragma once
// Generators of test inputs shared by the suites: random matrices, abscissae and signals. Every
// generator takes its engine, so a table row fixes its inputs by its seed.

#include <random>

namespace zel_test {

/// Uniform on [lo, hi) from a 64-bit engine, by the standard distribution.
inline double Uniform(std::mt19937_64& gen, double lo = -1.0, double hi = 1.0) {
  return std::uniform_real_distribution<double>(lo, hi)(gen);
}

}  // namespace zel_test

// ---- Straight-line data: abscissae, noisy lines, per-point deviations --------------------------

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zel_test {

/// n abscissae uniform on [lo, hi), in no particular order.
inline std::vector<double> RandomAbscissae(std::mt19937_64& gen, std::size_t n, double lo = -5.0,
                                           double hi = 20.0) {
  std::vector<double> x(n);
  for (double& v : x)
    v = Uniform(gen, lo, hi);
  return x;
}

/// a + b x[i] plus uniform noise of half-width `noise` at every abscissa.
inline std::vector<double> NoisyLine(std::mt19937_64& gen, const std::vector<double>& x, double a,
                                     double b, double noise) {
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    y[i] = a + b * x[i] + Uniform(gen, -noise, noise);
  return y;
}

/// n standard deviations uniform on (0.05, 3); with `invalid`, about one in five is replaced by 0,
/// a negative value or NaN, which the weighted fit takes as 0.1.
inline std::vector<double> RandomDeviations(std::mt19937_64& gen, std::size_t n, bool invalid) {
  std::vector<double> w(n);
  for (double& v : w) {
    v = Uniform(gen, 0.05, 3.0);
    if (invalid) {
      const double pick = Uniform(gen, 0.0, 1.0);
      if (pick < 0.07)
        v = 0.0;
      else if (pick < 0.14)
        v = -v;
      else if (pick < 0.2)
        v = std::numeric_limits<double>::quiet_NaN();
    }
  }
  return w;
}

/// 1000 points on y = 1 + 2x, x = 0 ... 999, with residuals s (+1, -1, -1, +1) per block of four:
/// orthogonal to 1 and x, so the fit is the line itself and chi2 = 1000 s^2, with s^2 chosen so
/// that the residual mean square chi2/(n - 2) is `ms`.
struct ScatteredLine {
  std::vector<double> x, y;
  double chi2;
};
inline ScatteredLine MakeScatteredLine(double ms) {
  ScatteredLine d;
  const double s = std::sqrt(ms * 998 / 1000);
  const double pattern[4] = {s, -s, -s, s};
  for (int i = 0; i < 1000; ++i) {
    d.x.push_back(i);
    d.y.push_back(1 + 2.0 * i + pattern[i % 4]);
  }
  d.chi2 = ms * 998;
  return d;
}

}  // namespace zel_test

// ---- Savitzky-Golay windows and small square matrices -----------------------------------------

#include <algorithm>

namespace zel_test {

/// Arguments of one Savitzky-Golay call: np coefficients, window -nl ... nr, derivative ld,
/// degree m.
struct SavgolWindow {
  int np, nl, nr, ld, m;
};

/// Every window with nl, nr = 0 ... 24, m = 0 ... min(nl + nr, 10), ld = 0 ... m, and
/// np = nl + nr + 1 (nl + nr + 3 when nl + nr is odd, so that padded slots occur); powers up to
/// 24^20, beyond 2^53. 39325 windows.
inline std::vector<SavgolWindow> SmallSavgolWindows() {
  std::vector<SavgolWindow> windows;
  for (int nl = 0; nl <= 24; ++nl)
    for (int nr = 0; nr <= 24; ++nr)
      for (int m = 0; m <= std::min(nl + nr, 10); ++m)
        for (int ld = 0; ld <= m; ++ld)
          windows.push_back({nl + nr + ((nl + nr) % 2 == 1 ? 3 : 1), nl, nr, ld, m});
  return windows;
}

/// Wide windows (nl, nr, m), to be taken with every ld = 0 ... m and np = nl + nr + 1: thousands
/// of offsets on one side or both; 64^j reaching 2^1000 at j = 167 with finite sums (64, 64, 85);
/// 70^j overflowing from j = 167 on (70, 70, 90).
inline std::vector<SavgolWindow> WideSavgolWindows() {
  const int shapes[][3] = {{50, 50, 6},     {50, 50, 12},  {100, 0, 8},     {0, 100, 8},
                           {3, 200, 10},    {200, 200, 4}, {1000, 1000, 3}, {300, 7, 14},
                           {32, 32, 20},    {3000, 40, 5}, {40, 3000, 5},   {1, 2500, 2},
                           {2500, 2500, 2}, {64, 3, 66},   {64, 64, 85},    {70, 70, 90}};
  std::vector<SavgolWindow> windows;
  for (const auto& s : shapes)
    for (int ld = 0; ld <= s[2]; ++ld)
      windows.push_back({s[0] + s[1] + 1, s[0], s[1], ld, s[2]});
  return windows;
}

/// An n x n matrix, row-major, with entries uniform on [-1, 1); with `zero_pattern`, about a
/// quarter of the entries are exact zeros, which makes zero pivots and pivot ties likely.
inline std::vector<double> RandomSquareMatrix(std::mt19937_64& gen, int n, bool zero_pattern) {
  std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (double& v : a) {
    v = Uniform(gen);
    if (zero_pattern && Uniform(gen, 0.0, 1.0) < 0.25) v = 0.0;
  }
  return a;
}

}  // namespace zel_test
