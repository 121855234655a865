#pragma once
// Workloads of zel_bench. zel's cases and the peer cases draw their inputs from here, so both time
// the same numbers; bench/peers.py rebuilds each of them with the same formulas.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace zel_bench {

// n values i*step + lower, step = (upper - lower)/(n - 1), as the library's equal-distance grid.
inline std::vector<double> EvenGrid(double lower, double upper, std::size_t n) {
  const double step = (upper - lower) / static_cast<double>(n - 1);
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<double>(i) * step + lower;
  return x;
}

// Sigmoid fit data: X evenly over a range, Y the model at fixed parameters plus a deterministic
// wobble of amplitude 0.01.
struct SigmoidData {
  std::vector<double> x, y;
};

inline double Wobble(std::size_t i) {
  return 0.01 * std::sin(static_cast<double>(i) * 1.3);
}

// Boltzmann [A1, A2, X0, dx] = [1, 5, 10, 2] over [0, 20].
inline SigmoidData BoltzmannData(std::size_t n) {
  SigmoidData d;
  d.x = EvenGrid(0, 20, n);
  d.y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double e = std::exp(-((d.x[i] - 10) / 2));
    d.y[i] = (5.0 - 1.0) / (e + 1) + 1 + Wobble(i);
  }
  return d;
}

// Logistic [A1, A2, X0, p] = [1, 5, 10, 4] over [1, 21].
inline SigmoidData LogisticData(std::size_t n) {
  SigmoidData d;
  d.x = EvenGrid(1, 21, n);
  d.y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double e = std::pow(d.x[i] / 10, 4.0);
    d.y[i] = (1.0 - 5.0) / (e + 1) + 5 + Wobble(i);
  }
  return d;
}

// Straight line y = 1 + 2x with a deterministic scatter of amplitude 0.5 at x_i = i/100, and a
// standard deviation w_i per point.
struct LineData {
  std::vector<double> x, y, w;
};

inline LineData MakeLine(std::size_t n) {
  LineData d;
  d.x.resize(n);
  d.y.resize(n);
  d.w.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = static_cast<double>(i) / 100;
    d.x[i] = xi;
    d.y[i] = 1 + 2 * xi + 0.5 * std::sin(static_cast<double>(i) * 0.7);
    d.w[i] = 0.5 + 0.1 * static_cast<double>(i % 7);
  }
  return d;
}

// The sample of the moment case.
inline std::vector<double> MomentSample(std::size_t n) {
  std::vector<double> data(n);
  for (std::size_t i = 0; i < n; ++i)
    data[i] = std::sin(static_cast<double>(i) * 0.37) + 0.001 * static_cast<double>(i);
  return data;
}

// Harmonic regression data: y = 2 + 1.5 sin(2 pi x/P) + 0.5 cos(2 pi x/P) + scatter over x_i = i
// with P = 100.
struct HarmonicData {
  std::vector<double> x, y;
  double period;
};

constexpr double kPi = 3.14159265358979323846;

inline HarmonicData MakeHarmonic(std::size_t n) {
  HarmonicData d;
  d.period = 100;
  d.x.resize(n);
  d.y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = static_cast<double>(i);
    const double phase = 2 * kPi * xi / d.period;
    d.x[i] = xi;
    d.y[i] = 2 + 1.5 * std::sin(phase) + 0.5 * std::cos(phase) +
             0.2 * std::sin(static_cast<double>(i) * 0.7);
  }
  return d;
}

// Row-major n x 3 design matrix [1, sin(2 pi x/P), cos(2 pi x/P)] of the harmonic data.
inline std::vector<double> HarmonicDesign(std::size_t n) {
  const HarmonicData d = MakeHarmonic(n);
  std::vector<double> a(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = 2 * kPi * d.x[i] / d.period;
    a[3 * i] = 1;
    a[3 * i + 1] = std::sin(phase);
    a[3 * i + 2] = std::cos(phase);
  }
  return a;
}

// Row-major m x n matrix for the SVD cases: a_ij = sin(0.37 (i + 1)(j + 1)) + 1/(i + j + 1).
inline std::vector<double> SvdMatrix(std::size_t m, std::size_t n) {
  std::vector<double> a(m * n);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j)
      a[i * n + j] = std::sin(0.37 * static_cast<double>((i + 1) * (j + 1))) +
                     1 / static_cast<double>(i + j + 1);
  return a;
}

// (a, x) pairs over both branches of the incomplete gamma function (series for x < a + 1,
// continued fraction otherwise), all within its iteration limit.
inline std::vector<std::pair<double, double>> GammqArguments() {
  std::vector<std::pair<double, double>> args;
  for (const double a : {0.5, 1.0, 2.5, 5.0, 10.0, 20.0})
    for (const double x : {0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0})
      args.emplace_back(a, x);
  return args;
}

// (a, b, x) on both sides of the branch point (a + 1)/(a + b + 2) of the incomplete beta function.
struct BetaArguments {
  double a, b, x;
};

inline std::vector<BetaArguments> BetaiArguments() {
  std::vector<BetaArguments> args;
  for (const double a : {0.5, 1.0, 2.5, 10.0, 50.0})
    for (const double b : {0.5, 3.0, 20.0})
      for (const double x : {0.05, 0.25, 0.5, 0.75, 0.95})
        args.push_back({a, b, x});
  return args;
}

// Block filter cases: Butterworth designs at a 1 kHz sample rate, M the recursion length.
struct FilterDesign {
  const char* shape;  // "lowpass" (corner 100 Hz) or "bandstop" (100 Hz to 200 Hz)
  int order;
  int m;
};

constexpr FilterDesign kFilterDesigns[] = {
    {"lowpass", 2, 2},
    {"lowpass", 4, 4},
    {"lowpass", 8, 8},
    {"bandstop", 4, 8},
};

constexpr std::size_t kFilterBlock = 1000000;

// One block of uniform noise in [-1000, 1000), so that no output decays into subnormal numbers.
template <typename T>
std::vector<T> FilterNoise() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  std::vector<T> x(kFilterBlock);
  for (auto& v : x)
    v = static_cast<T>(u(rng));
  return x;
}

}  // namespace zel_bench
