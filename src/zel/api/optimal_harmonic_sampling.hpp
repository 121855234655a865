#pragma once
/// Sparse sampling of one cycle of a known sinusoid.

#include <vector>

namespace ZelLibNet {

/// Sample positions over one cycle of b + A sin(x + phi), x in radians from 0 to 2 pi, chosen by
/// thinning a uniform grid: a grid point is dropped while straight-line interpolation between
/// its kept neighbours reproduces it to better than the precision.
class COptimalHarmonicSampling {
 public:
  /// Thins the grid of N = baseSamplingPerCyclePeriod intervals over [0, 2 pi] (debug-asserted
  /// to exceed 2, then carrying on; a count below 1 is taken as 1, giving the points 0 and
  /// 2 pi). Grid values are amplitude sin(x + phase); the closing point is exactly
  /// 6.283185307179586 with the value of point 0. Passes over the kept points drop each middle
  /// point of a window of three whose deviation from the chord is strictly below precision, until
  /// a pass drops nothing; the end points are never dropped, and the result need not be
  /// symmetric. A NaN or non-positive precision keeps every point; a precision above twice
  /// |amplitude| keeps only the end points. Throws std::bad_alloc for N = INT32_MAX (N + 1 points
  /// are not countable in int32) or when the grid cannot be allocated.
  static COptimalHarmonicSampling FindOptimalSampling(double amplitude, double phase,
                                                      double baseLineShift, double precision,
                                                      int baseSamplingPerCyclePeriod);

  /// Kept positions in radians, ascending, from 0 to 2 pi.
  std::vector<double> X;
  /// baseLineShift + amplitude * sin(x + phase) at each kept position.
  std::vector<double> Y;

  /// The inputs, unchanged whatever was dropped. Throw nothing.
  double Amplitude() const { return A; }
  double Phase() const { return phi; }
  double Baseline() const { return b; }
  double Precision() const { return prec; }

 private:
  COptimalHarmonicSampling(double amplitude, double phase, double baseLineShift, double precision)
      : A(amplitude), phi(phase), b(baseLineShift), prec(precision) {}

  /// (upperY - lowerY) / (upperX - lowerX) * (middleX - lowerX) + lowerY.
  static double linearInterpolation(double middleX, double lowerX, double lowerY, double upperX,
                                    double upperY);

  double A;
  double phi;
  double b;
  double prec;
};

}  // namespace ZelLibNet
