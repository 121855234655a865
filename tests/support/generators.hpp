#pragma once
// Generators of test inputs shared by the suites: random matrices, abscissae and signals. Every
// generator takes its engine, so a table row fixes its inputs by its seed.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "zel/core/zel_mat.hpp"

namespace zel_test {

/// Uniform on [lo, hi) from a 64-bit engine, by the standard distribution.
inline double Uniform(std::mt19937_64& gen, double lo = -1.0, double hi = 1.0) {
  return std::uniform_real_distribution<double>(lo, hi)(gen);
}

// ---- Filter signals and direct-form coefficient sets ----

/// n samples uniform on [-1000, 1000) from a 64-bit engine seeded with seed.
inline std::vector<double> FilterSignal(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  std::vector<double> x(n);
  for (auto& v : x)
    v = u(rng);
  return x;
}

/// n int32 samples uniform on [-100000, 100000] from a 64-bit engine seeded with seed.
inline std::vector<std::int32_t> FilterIntegers(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::int32_t> u(-100000, 100000);
  std::vector<std::int32_t> x(n);
  for (auto& v : x)
    v = u(rng);
  return x;
}

/// Random direct-form coefficients a[0..m], b[0..m] with the given b[0]: a[k] uniform on
/// [-1, 1), b[k] for k >= 1 uniform on [-0.9/m, 0.9/m), so sum |b[k]| < 0.9 <= b[0] keeps long
/// runs stable.
struct DirectFormCoefficients {
  std::vector<double> a;
  std::vector<double> b;
};

inline DirectFormCoefficients RandomDirectForm(std::mt19937_64& rng, std::size_t m, double b0) {
  DirectFormCoefficients c{std::vector<double>(m + 1), std::vector<double>(m + 1)};
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  c.b[0] = b0;
  for (std::size_t k = 0; k <= m; ++k)
    c.a[k] = u(rng);
  for (std::size_t k = 1; k <= m; ++k)
    c.b[k] = u(rng) * 0.9 / static_cast<double>(m);
  return c;
}

// ---- Harmonic: SVD matrices, abscissae, harmonic signals and standard deviations ----
// Values come from the raw bits of mt19937_64, so they are the same on every platform and
// standard library.

/// The top 53 bits of one draw mapped to [-1, 1).
inline double RawUniform(std::mt19937_64& gen) {
  return static_cast<double>(gen() >> 11) * 0x1p-52 - 1.0;
}

/// Kinds of matrices for the decomposition: dense, small integers, mostly zeros, rank one, one
/// zero column, zero rows, and a constant column beside periodic ones in exact values.
enum class SvdFill { kUniform, kIntegers, kSparse, kRankOne, kZeroColumn, kZeroRow, kPattern };

inline constexpr SvdFill kAllSvdFills[] = {
    SvdFill::kUniform,    SvdFill::kIntegers, SvdFill::kSparse, SvdFill::kRankOne,
    SvdFill::kZeroColumn, SvdFill::kZeroRow,  SvdFill::kPattern};

/// Fills every element of a, row by row, by its kind.
inline void FillMatrix(ZELMat<double>& a, SvdFill fill, std::mt19937_64& gen) {
  const int m = a.rows();
  const int n = a.cols();
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double v = RawUniform(gen);
      switch (fill) {
        case SvdFill::kIntegers:
          v = std::floor(v * 8);
          break;
        case SvdFill::kSparse:
          if (gen() % 4 != 0) v = 0;
          break;
        case SvdFill::kRankOne:
          v = (i + 1) * 0.5 * (j - 2.25);
          break;
        case SvdFill::kZeroColumn:
          if (j == n / 2) v = 0;
          break;
        case SvdFill::kZeroRow:
          if (i == 0 || i == m / 2) v = 0;
          break;
        case SvdFill::kPattern:
          v = j == 0 ? 1.0 : static_cast<double>((i * (7 + 4 * j)) % 64 - 32) / 32;
          break;
        case SvdFill::kUniform:
          break;
      }
      a[i][j] = v;
    }
}

/// Kinds of abscissae: 0, 1, 2, ...; uniform on [-1000, 1000); magnitudes up to 2^73, where the
/// sine's argument reduction takes its slow paths.
enum class Abscissae { kIntegers, kUniform, kHuge };

inline constexpr Abscissae kAllAbscissae[] = {Abscissae::kIntegers, Abscissae::kUniform,
                                              Abscissae::kHuge};

inline std::vector<double> MakeAbscissae(int n, Abscissae kind, std::mt19937_64& gen) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double v = i;
    if (kind == Abscissae::kUniform) v = 1000 * RawUniform(gen);
    if (kind == Abscissae::kHuge) v = std::ldexp(RawUniform(gen), static_cast<int>(gen() % 74));
    x[static_cast<std::size_t>(i)] = v;
  }
  return x;
}

/// 1.5 + 2 sin(2 pi x / period) plus noise uniform on [-0.25, 0.25).
inline std::vector<double> HarmonicSignal(const std::vector<double>& x, double period,
                                          std::mt19937_64& gen) {
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    y[i] = 1.5 + 2 * std::sin(x[i] * 6.283185307179586 / period) + 0.25 * RawUniform(gen);
  return y;
}

/// Standard deviations: all 1, or varied on [0.5, 2).
enum class Sigmas { kOnes, kVaried };

inline std::vector<double> MakeSigmas(int n, Sigmas kind, std::mt19937_64& gen) {
  std::vector<double> s(static_cast<std::size_t>(n), 1.0);
  if (kind == Sigmas::kVaried)
    for (double& v : s)
      v = 1.25 + RawUniform(gen) * 0.75;
  return s;
}

}  // namespace zel_test

// ---------------------------------------------------------------------------------------------
// Fit: square matrices for the elimination, sigmoid and Lorentzian data with start values for
// the minimiser, curve-fit data sets, and a libm-free test model. Everything is computed from the
// raw bits of mt19937_64 with exact or correctly rounded arithmetic, the same on every platform.
// ---------------------------------------------------------------------------------------------

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel_test {

/// Raw bits of mt19937_64 mapped to [-1, 1).
inline double UnitBits(std::mt19937_64& gen) {
  return static_cast<double>(gen() >> 11) * 0x1p-52 - 1.0;
}

/// Kinds of square matrices for Gauss-Jordan elimination: uniform, small integers, entries of
/// equal magnitude (pivot ties), two proportional columns (singular), a Hilbert-like symmetric
/// matrix with a perturbed diagonal, and one NaN at (1, 1).
enum class MatrixFill { kUniform, kIntegers, kTies, kSingular, kSymmetric, kNaN };

inline constexpr MatrixFill kMatrixFills[] = {MatrixFill::kUniform,   MatrixFill::kIntegers,
                                              MatrixFill::kTies,      MatrixFill::kSingular,
                                              MatrixFill::kSymmetric, MatrixFill::kNaN};

/// Element (i, j) of a matrix of the given fill. kSymmetric fills the upper triangle; mirror it.
inline double MatrixEntry(MatrixFill fill, int i, int j, std::mt19937_64& gen) {
  const double u = UnitBits(gen);
  switch (fill) {
    case MatrixFill::kIntegers:
      return std::floor(u * 5);
    case MatrixFill::kTies:
      return (gen() % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(1 + gen() % 2);
    case MatrixFill::kSingular:
      return j == 0 ? 2.0 * (i + 1) : j == 1 ? (i + 1) * 1.0 : u;
    case MatrixFill::kSymmetric:
      return 1.0 / (i + j + 1) + (i == j ? u : 0.0);
    case MatrixFill::kNaN:
      return i == 1 && j == 1 ? std::numeric_limits<double>::quiet_NaN() : u;
    case MatrixFill::kUniform:
      break;
  }
  return u;
}

/// y = a0 + a1 r with r = 1 / (1 + a3 (x - a2)^2) and its derivatives: nonlinear in a2 and a3,
/// arithmetic operations only, so its fits do not depend on libm. Throws ExcZel for a3 < 0.
inline void LorentzianModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& d) {
  if (a[3] < 0) ThrowNumericError("Lorentzian: negative width");
  const double u = x - a[2];
  const double r = 1 / (1 + a[3] * u * u);
  y = a[0] + a[1] * r;
  d[0] = 1;
  d[1] = r;
  d[2] = a[1] * r * r * 2 * a[3] * u;
  d[3] = -(a[1] * r * r * u * u);
}

/// The Lorentzian with a model failure of another exception type (std::domain_error).
inline void LorentzianStdModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& d) {
  if (a[3] < 0) throw std::domain_error("negative width");
  LorentzianModel(x, a, y, d);
}

/// The model whose data a minimiser problem imitates.
enum class FitModel { kBoltzmann, kLogistic, kLorentzian };

/// Kinds of minimiser problems: kFit starts near the data's parameters, kFar far from them;
/// kLambdas is kFit with lambda set from kLambdaTable before each step; kFlat is constant data
/// from a start without slope (zero derivatives); kSameX puts every point at one abscissa; the
/// last four plant one bad value (a NaN ordinate, an infinite abscissa, a zero sigma, a start
/// at which the model throws).
enum class ProblemKind {
  kFit,
  kFar,
  kLambdas,
  kFlat,
  kSameX,
  kNaNY,
  kInfiniteX,
  kZeroSigma,
  kModelThrows
};

inline constexpr ProblemKind kProblemKinds[] = {
    ProblemKind::kFit,       ProblemKind::kFar,       ProblemKind::kLambdas,
    ProblemKind::kFlat,      ProblemKind::kSameX,     ProblemKind::kNaNY,
    ProblemKind::kInfiniteX, ProblemKind::kZeroSigma, ProblemKind::kModelThrows};

inline constexpr double kLambdaTable[] = {1e-12, 1e6,  0.5,  1e300, 3.0, 1e-300,
                                          1e-3,  7e15, 0.25, 1.0,   1e-6};

/// Points, standard deviations and four start values of one minimiser problem.
struct FitProblem {
  std::vector<double> x, y, sigma, start;
};

/// n points of a rational sigmoid (in place of the exponential and the power) or a Lorentzian,
/// with noise of 0.01, sigma 0.1 or varied in [0.1, 0.2), and starts within 10 % (kFar: 90 %)
/// of the true parameters.
inline FitProblem MakeFitProblem(FitModel model, ProblemKind kind, int n, bool variedSigma,
                                 std::mt19937_64& gen) {
  FitProblem p;
  p.x.resize(static_cast<std::size_t>(n));
  p.y.resize(p.x.size());
  p.sigma.assign(p.x.size(), 0.1);
  double truth[4];
  double lower = 0;
  double span = 20;
  if (model == FitModel::kBoltzmann) {
    truth[0] = 1 + 0.25 * UnitBits(gen);
    truth[1] = 5 + 0.25 * UnitBits(gen);
    truth[2] = 10 + UnitBits(gen);
    truth[3] = 2 + 0.5 * UnitBits(gen);
  } else if (model == FitModel::kLogistic) {
    lower = 1;
    truth[0] = 1 + 0.25 * UnitBits(gen);
    truth[1] = 5 + 0.25 * UnitBits(gen);
    truth[2] = 10 + UnitBits(gen);
    truth[3] = 4;
  } else {
    lower = -5;
    span = 10;
    truth[0] = 0.5 + 0.1 * UnitBits(gen);
    truth[1] = 3 + UnitBits(gen);
    truth[2] = 2 * UnitBits(gen);
    truth[3] = 1 + 0.5 * UnitBits(gen);
  }
  for (int i = 0; i < n; ++i) {
    const double xi = n == 1 ? lower + span / 2 : lower + span * i / (n - 1);
    double yi = 0;
    if (model == FitModel::kBoltzmann) {
      const double r = (xi - truth[2]) / truth[3];
      yi = truth[0] + (truth[1] - truth[0]) * (0.5 + 0.5 * r / (1 + std::fabs(r)));
    } else if (model == FitModel::kLogistic) {
      const double q = xi / truth[2];
      const double q2 = q * q;
      yi = truth[1] + (truth[0] - truth[1]) / (1 + q2 * q2);
    } else {
      const double u = xi - truth[2];
      yi = truth[0] + truth[1] / (1 + truth[3] * u * u);
    }
    p.x[static_cast<std::size_t>(i)] = kind == ProblemKind::kSameX ? lower + span / 3 : xi;
    p.y[static_cast<std::size_t>(i)] = yi + 0.01 * UnitBits(gen);
    if (variedSigma) p.sigma[static_cast<std::size_t>(i)] = 0.1 + 0.05 * (UnitBits(gen) + 1);
  }
  p.start.resize(4);
  for (int l = 0; l < 4; ++l) {
    const double spread = kind == ProblemKind::kFar ? 0.9 : 0.1;
    p.start[static_cast<std::size_t>(l)] = truth[l] * (1 + spread * UnitBits(gen));
  }
  if (kind == ProblemKind::kFar) p.start[2] += 5 * UnitBits(gen);
  const std::size_t mid = static_cast<std::size_t>(n / 2);
  switch (kind) {
    case ProblemKind::kFlat: {
      const double level = 2 + UnitBits(gen);
      for (double& v : p.y)
        v = level;
      p.start[0] = level;
      p.start[1] = model == FitModel::kLorentzian ? 0 : level;
      break;
    }
    case ProblemKind::kNaNY:
      p.y[mid] = std::numeric_limits<double>::quiet_NaN();
      break;
    case ProblemKind::kInfiniteX:
      p.x[mid] = (gen() % 2 == 0 ? 1 : -1) * std::numeric_limits<double>::infinity();
      break;
    case ProblemKind::kZeroSigma:
      p.sigma[mid] = 0;
      break;
    case ProblemKind::kModelThrows:
      // Boltzmann: |x - X0| / dx beyond the exponent range; logistic: x/X0 <= 0 at one point;
      // Lorentzian: a negative width.
      if (model == FitModel::kBoltzmann) p.start[3] = span / 400;
      if (model == FitModel::kLogistic) p.x[mid] = -p.x[mid] * static_cast<double>(gen() % 2);
      if (model == FitModel::kLorentzian) p.start[3] = -0.5;
      break;
    default:
      break;
  }
  return p;
}

/// Kinds of curve-fit data: a rational sigmoid rising or falling, on increasing or decreasing X,
/// noisy, flat, with one NaN, or with X through zero (outside the logistic model's range).
enum class CurveData { kRising, kFalling, kReversedX, kNoisy, kFlat, kMissing, kThroughZero };

inline constexpr CurveData kCurveData[] = {
    CurveData::kRising, CurveData::kFalling, CurveData::kReversedX,  CurveData::kNoisy,
    CurveData::kFlat,   CurveData::kMissing, CurveData::kThroughZero};

/// n points (X, Y) of one curve-fit data set for a sigmoid model.
inline void MakeCurveData(FitModel model, CurveData kind, int n, std::mt19937_64& gen,
                          std::vector<double>& X, std::vector<double>& Y) {
  const FitProblem p = MakeFitProblem(model, ProblemKind::kFit, n, false, gen);
  X = p.x;
  Y = p.y;
  for (std::size_t i = 0; i < X.size(); ++i) {
    if (kind == CurveData::kFalling) Y[i] = 6 - Y[i];
    if (kind == CurveData::kNoisy) Y[i] += 0.5 * UnitBits(gen);
    if (kind == CurveData::kFlat) Y[i] = 3;
    if (kind == CurveData::kThroughZero) X[i] -= 10;
  }
  if (kind == CurveData::kReversedX)
    for (std::size_t i = 0; i < X.size() / 2; ++i)
      std::swap(X[i], X[X.size() - 1 - i]);
  if (kind == CurveData::kMissing && n > 2)
    Y[static_cast<std::size_t>(n / 3)] = std::numeric_limits<double>::quiet_NaN();
}

/// The fit benchmark's points: the sigmoid at [1, 5, 10, 2] (Boltzmann, X from 0) or
/// [1, 5, 10, 4] (logistic, X from 1) over a span of 20, with a sine wobble of 0.002.
inline FitProblem SigmoidBenchmarkProblem(FitModel model, int n) {
  FitProblem p;
  p.sigma.assign(static_cast<std::size_t>(n), 0.1);
  const double lower = model == FitModel::kBoltzmann ? 0 : 1;
  const double step = 20.0 / static_cast<double>(n - 1);
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) * step + lower;
    const double y = model == FitModel::kBoltzmann
                         ? (5.0 - 1.0) / (std::exp(-((x - 10) / 2)) + 1) + 1
                         : (1.0 - 5.0) / (std::pow(x / 10, 4.0) + 1) + 5;
    p.x.push_back(x);
    p.y.push_back(y + 0.002 * std::sin(0.7 * static_cast<double>(i)));
  }
  return p;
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
