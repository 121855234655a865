#pragma once
// Generators of test inputs shared by the suites: random matrices, abscissae and signals. Every
// generator takes its engine, so a table row fixes its inputs by its seed.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "zel/core/zel_mat.hpp"

namespace zel_test {

/// Uniform on [lo, hi) from a 64-bit engine, by the standard distribution.
inline double Uniform(std::mt19937_64& gen, double lo = -1.0, double hi = 1.0) {
  return std::uniform_real_distribution<double>(lo, hi)(gen);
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
enum class MatrixFill { kUniform, kIntegers, kSparse, kRankOne, kZeroColumn, kZeroRow, kPattern };

inline constexpr MatrixFill kAllMatrixFills[] = {
    MatrixFill::kUniform,    MatrixFill::kIntegers, MatrixFill::kSparse, MatrixFill::kRankOne,
    MatrixFill::kZeroColumn, MatrixFill::kZeroRow,  MatrixFill::kPattern};

/// Fills every element of a, row by row, by its kind.
inline void FillMatrix(ZELMat<double>& a, MatrixFill fill, std::mt19937_64& gen) {
  const int m = a.rows();
  const int n = a.cols();
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double v = RawUniform(gen);
      switch (fill) {
        case MatrixFill::kIntegers:
          v = std::floor(v * 8);
          break;
        case MatrixFill::kSparse:
          if (gen() % 4 != 0) v = 0;
          break;
        case MatrixFill::kRankOne:
          v = (i + 1) * 0.5 * (j - 2.25);
          break;
        case MatrixFill::kZeroColumn:
          if (j == n / 2) v = 0;
          break;
        case MatrixFill::kZeroRow:
          if (i == 0 || i == m / 2) v = 0;
          break;
        case MatrixFill::kPattern:
          v = j == 0 ? 1.0 : static_cast<double>((i * (7 + 4 * j)) % 64 - 32) / 32;
          break;
        case MatrixFill::kUniform:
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
