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
