#include "zel/api/optimal_harmonic_sampling.hpp"

#include <cmath>
#include <cstdint>
#include <new>

#include "zel/api/platform.hpp"

namespace ZelLibNet {

double COptimalHarmonicSampling::linearInterpolation(double middleX, double lowerX, double lowerY,
                                                     double upperX, double upperY) {
  return (upperY - lowerY) / (upperX - lowerX) * (middleX - lowerX) + lowerY;
}

namespace {

/// The base grid of n intervals, every point kept: x[i] = i delta and
/// y[i] = sin(x[i] + phase) amplitude for i < n; the closing point x[n] = 6.283185307179586
/// exactly, y[n] = y[0]. The kept points form a chain, next[i] being the kept point after kept
/// point i; point n closes it.
void make_base_grid(std::int32_t n, double amplitude, double phase, std::vector<double>& x,
                    std::vector<double>& y, std::vector<std::int32_t>& next) {
  const double delta = 6.283185307179586 / static_cast<double>(n);
  const std::size_t count = static_cast<std::size_t>(n) + 1;
  x.resize(count);
  y.resize(count);
  next.resize(count);
  for (std::int32_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    x[k] = static_cast<double>(i) * delta;
    y[k] = std::sin(x[k] + phase) * amplitude;
    next[k] = i + 1;
  }
  x[count - 1] = 6.283185307179586;
  y[count - 1] = y[0];
  next[count - 1] = n;
}

}  // namespace

COptimalHarmonicSampling COptimalHarmonicSampling::FindOptimalSampling(
    double amplitude, double phase, double baseLineShift, double precision,
    int baseSamplingPerCyclePeriod) {
  System::Diagnostics::Debug::Assert(
      baseSamplingPerCyclePeriod > 2,
      "FindOptimalSampling: baseSamplingPerCyclePeriod must exceed 2");
  // Fewer than one interval is one interval: the grid is then just 0 and 2 pi. The n + 1 grid
  // points must be countable in int32.
  const std::int32_t n = baseSamplingPerCyclePeriod < 1 ? 1 : baseSamplingPerCyclePeriod;
  if (n == INT32_MAX) throw std::bad_alloc();

  COptimalHarmonicSampling result(amplitude, phase, baseLineShift, precision);
  std::vector<double> x;
  std::vector<double> y;
  std::vector<std::int32_t> next;
  make_base_grid(n, amplitude, phase, x, y, next);

  // Each pass slides a window (left, mid, right) of consecutive kept points; a dropped mid makes
  // right the next left, a kept mid becomes the next left. NaN deviations or precisions keep the
  // point.
  bool dropped = true;
  while (dropped) {
    dropped = false;
    std::int32_t left = 0;
    while (left < n) {
      const std::int32_t mid = next[static_cast<std::size_t>(left)];
      if (mid >= n) break;
      const std::int32_t right = next[static_cast<std::size_t>(mid)];
      const auto l = static_cast<std::size_t>(left);
      const auto m = static_cast<std::size_t>(mid);
      const auto r = static_cast<std::size_t>(right);
      const double d = std::fabs(y[m] - linearInterpolation(x[m], x[l], y[l], x[r], y[r]));
      if (d < precision) {
        next[l] = right;
        dropped = true;
        left = right;
      } else {
        left = mid;
      }
    }
  }

  // The kept points in index order, with the baseline shift added.
  std::size_t kept = 1;
  for (std::int32_t i = 0; i < n; i = next[static_cast<std::size_t>(i)])
    ++kept;
  result.X.reserve(kept);
  result.Y.reserve(kept);
  for (std::int32_t i = 0;; i = next[static_cast<std::size_t>(i)]) {
    result.X.push_back(x[static_cast<std::size_t>(i)]);
    result.Y.push_back(baseLineShift + y[static_cast<std::size_t>(i)]);
    if (i == n) break;
  }
  return result;
}

}  // namespace ZelLibNet
