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
// wobble of amplitude 0.002.
struct SigmoidData {
  std::vector<double> x, y;
};

inline double Wobble(std::size_t i) {
  return 0.002 * std::sin(0.7 * static_cast<double>(i));
}

// Boltzmann [A1, A2, X0, dx] = [1, 5, 10, 2] over [0, 20].
inline SigmoidData BoltzmannData(std::size_t n) {
  SigmoidData d;
  d.x = EvenGrid(0, 20, n);
  d.y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double e = std::exp(-((d.x[i] - 10) / 2));
    d.y[i] = (5.0 - 1.0) / (e + 1) + 1;
    d.y[i] += Wobble(i);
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
    d.y[i] = (1.0 - 5.0) / (e + 1) + 5;
    d.y[i] += Wobble(i);
  }
  return d;
}

// A batch of independent Boltzmann fits, as a caller fitting one curve per well or channel: fit j
// has kBatchPoints points over [0, 20] of [A1, A2, X0, dx] = [1 + 0.2 sin j, 5 + 0.3 cos j,
// 10 + sin(0.37 j), 2 + 0.5 sin(0.11 j)] with a wobble 0.01 sin(0.7 i + 1.9 j).
constexpr std::size_t kBatchFits = 1000;
constexpr std::size_t kBatchPoints = 50;

inline std::vector<SigmoidData> BoltzmannBatch() {
  std::vector<SigmoidData> batch(kBatchFits);
  for (std::size_t j = 0; j < kBatchFits; ++j) {
    const double fj = static_cast<double>(j);
    const double A1 = 1 + 0.2 * std::sin(fj), A2 = 5 + 0.3 * std::cos(fj);
    const double X0 = 10 + std::sin(0.37 * fj), dx = 2 + 0.5 * std::sin(0.11 * fj);
    SigmoidData& d = batch[j];
    d.x = EvenGrid(0, 20, kBatchPoints);
    d.y.resize(kBatchPoints);
    for (std::size_t i = 0; i < kBatchPoints; ++i) {
      const double e = std::exp(-((d.x[i] - X0) / dx));
      d.y[i] = (A2 - A1) / (e + 1) + A1;
      d.y[i] += 0.01 * std::sin(0.7 * static_cast<double>(i) + 1.9 * fj);
    }
  }
  return batch;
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

// Harmonic regression data: y_i = 1 + 2 sin(2 pi i/P) - 0.5 cos(2 pi i/P) + N(0, 0.3) noise at the
// sample indices x_i = i.
inline std::vector<double> NoisyHarmonic(int n, int period) {
  std::mt19937 gen(42);
  std::normal_distribution<double> noise(0, 0.3);
  std::vector<double> y(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = i * 6.283185307179586 / period;
    y[static_cast<std::size_t>(i)] = 1 + 2 * std::sin(t) - 0.5 * std::cos(t) + noise(gen);
  }
  return y;
}

constexpr int kHarmonicPeriod = 50;

// Row-major m x n matrix of uniform values in [-1, 1) for the SVD cases.
inline std::vector<double> SvdSource(int m, int n) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> dist(-1, 1);
  std::vector<double> a(static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
  for (auto& v : a)
    v = dist(gen);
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
// The long block: a recording of 10^7 samples filtered in one call.
constexpr std::size_t kLongFilterBlock = 10000000;

// One block of uniform noise in [-1000, 1000), so that no output decays into subnormal numbers;
// a longer block starts with the samples of a shorter one.
template <typename T>
std::vector<T> FilterNoise(std::size_t n = kFilterBlock) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  std::vector<T> x(n);
  for (auto& v : x)
    v = static_cast<T>(u(rng));
  return x;
}

// The modern signal layer's input: uniform noise in [-1, 1) from std::mt19937_64 seeded 18.
inline std::vector<double> SignalNoise(std::size_t n) {
  std::mt19937_64 rng(18);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v)
    x = u(rng);
  return v;
}

// Curves of fit_many, row after row: a Boltzmann [1, 5, X0, 2] at the shared x of 21 points over
// [0, 20], X0 = 8 + 4 (r mod 101)/100 for row r, plus the wobble 0.002 sin(0.7 (i + r)).
constexpr std::size_t kManyRows = 100000;
constexpr std::size_t kManyColumns = 21;

inline std::vector<double> FitManyCurves(const std::vector<double>& x, std::size_t rows) {
  std::vector<double> Y;
  Y.reserve(rows * x.size());
  for (std::size_t r = 0; r < rows; ++r) {
    const double x0 = 8 + 4.0 * static_cast<double>(r % 101) / 100;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double e = std::exp(-((x[i] - x0) / 2));
      Y.push_back((5.0 - 1.0) / (e + 1) + 1 + Wobble(i + r));
    }
  }
  return Y;
}

// Cosinor data: t_i = 0.01 i, y_i = 10 + 3 cos(2 pi t_i/24 - 0.7) + 0.5 sin(1.3 i).
struct CosinorSample {
  std::vector<double> t, y;
};

inline CosinorSample CosinorData(std::size_t n) {
  CosinorSample d;
  d.t.resize(n);
  d.y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    d.t[i] = 0.01 * static_cast<double>(i);
    d.y[i] = 10 + 3 * std::cos(2 * M_PI * d.t[i] / 24 - 0.7) +
             0.5 * std::sin(1.3 * static_cast<double>(i));
  }
  return d;
}

}  // namespace zel_bench
