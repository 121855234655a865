#pragma once
// Generators of test inputs shared by the suites: random matrices, abscissae and signals. Every
// generator takes its engine, so a table row fixes its inputs by its seed.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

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

}  // namespace zel_test
