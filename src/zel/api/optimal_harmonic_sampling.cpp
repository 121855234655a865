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

COptimalHarmonicSampling COptimalHarmonicSampling::FindOptimalSampling(
    double amplitude, double phase, double baseLineShift, double precision,
    int baseSamplingPerCyclePeriod) {
  System::Diagnostics::Debug::Assert(
      baseSamplingPerCyclePeriod > 2,
      "FindOptimalSampling: baseSamplingPerCyclePeriod must exceed 2");
  // Fewer than one interval is one interval: the grid is then just 0 and 2 pi. The N + 1 grid
  // points must be countable in int32.
  const std::int32_t N = baseSamplingPerCyclePeriod < 1 ? 1 : baseSamplingPerCyclePeriod;
  if (N == INT32_MAX) throw std::bad_alloc();

  const double delta = 6.283185307179586 / static_cast<double>(N);
  COptimalHarmonicSampling result(amplitude, phase, baseLineShift, precision);

  const std::size_t count = static_cast<std::size_t>(N) + 1;
  std::vector<double> x(count);
  std::vector<double> y(count);
  // The kept points form a chain: next[i] is the kept point after kept point i, so a pass walks
  // only the points still kept. Point N closes the chain and is never dropped.
  std::vector<std::int32_t> next(count);
  for (std::int32_t i = 0; i < N; ++i) {
    x[static_cast<std::size_t>(i)] = static_cast<double>(i) * delta;
    y[static_cast<std::size_t>(i)] = std::sin(x[static_cast<std::size_t>(i)] + phase) * amplitude;
    next[static_cast<std::size_t>(i)] = i + 1;
  }
  x[count - 1] = 6.283185307179586;
  y[count - 1] = y[0];
  next[count - 1] = N;

  // Each pass slides a window (L, M, R) of consecutive kept points; a dropped M makes R the next
  // L, a kept M becomes the next L. NaN deviations or precisions keep the point.
  bool dropped = true;
  while (dropped) {
    dropped = false;
    std::int32_t L = 0;
    while (L < N) {
      const std::int32_t M = next[static_cast<std::size_t>(L)];
      if (M >= N) break;
      const std::int32_t R = next[static_cast<std::size_t>(M)];
      const auto l = static_cast<std::size_t>(L);
      const auto m = static_cast<std::size_t>(M);
      const auto r = static_cast<std::size_t>(R);
      const double d = std::fabs(y[m] - linearInterpolation(x[m], x[l], y[l], x[r], y[r]));
      if (d < precision) {
        next[l] = R;
        dropped = true;
        L = R;
      } else {
        L = M;
      }
    }
  }

  std::size_t kept = 1;
  for (std::int32_t i = 0; i < N; i = next[static_cast<std::size_t>(i)])
    ++kept;
  result.X.reserve(kept);
  result.Y.reserve(kept);
  for (std::int32_t i = 0;; i = next[static_cast<std::size_t>(i)]) {
    result.X.push_back(x[static_cast<std::size_t>(i)]);
    result.Y.push_back(baseLineShift + y[static_cast<std::size_t>(i)]);
    if (i == N) break;
  }
  return result;
}

}  // namespace ZelLibNet
