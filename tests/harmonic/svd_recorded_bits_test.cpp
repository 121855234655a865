#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/svd.hpp"

#include "support/bit_hash.hpp"

namespace {

using zel_test::BitHash;

enum class Fill { kUniform, kIntegers, kSparse, kRankOne, kZeroColumn, kZeroRow, kPattern };

// Entries from the raw bits of mt19937_64, so the matrices are the same on every platform.
void FillMatrix(ZELMat<double>& a, Fill fill, std::mt19937_64& gen) {
  const int m = a.rows();
  const int n = a.cols();
  const auto uniform = [&gen] { return static_cast<double>(gen() >> 11) * 0x1p-52 - 1.0; };
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double v = uniform();
      switch (fill) {
        case Fill::kIntegers:
          v = std::floor(v * 8);
          break;
        case Fill::kSparse:
          if (gen() % 4 != 0) v = 0;
          break;
        case Fill::kRankOne:
          v = (i + 1) * 0.5 * (j - 2.25);
          break;
        case Fill::kZeroColumn:
          if (j == n / 2) v = 0;
          break;
        case Fill::kZeroRow:
          if (i == 0 || i == m / 2) v = 0;
          break;
        case Fill::kPattern:
          // A constant column and periodic ones, as in a harmonic design, in exact values.
          v = j == 0 ? 1.0 : static_cast<double>((i * (7 + 4 * j)) % 64 - 32) / 32;
          break;
        case Fill::kUniform:
          break;
      }
      a[i][j] = v;
    }
}

// Hash of U, w and V of the decomposition of a, or of the failure.
void AddFactors(BitHash& hash, ZELMat<double>& a) {
  const int m = a.rows();
  const int n = a.cols();
  ZELVec<double> w(n);
  ZELMat<double> v(n, n);
  try {
    ZEL::svdcmp(a, w, v);
  } catch (const ExcZel&) {
    hash.Add(std::uint64_t{0xdead});
    return;
  }
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      hash.Add(a[i][j]);
  for (int j = 0; j < n; ++j)
    hash.Add(w[j]);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      hash.Add(v[i][j]);
}

void AddDecomposition(BitHash& hash, int m, int n, Fill fill, std::mt19937_64& gen) {
  ZELMat<double> a(m, n);
  FillMatrix(a, fill, gen);
  AddFactors(hash, a);
}

// Hashes recorded from the decomposition before its passes over the rows were merged.

// Every shape up to 12 x 12 (also m < n) with each kind of fill.
TEST(SvdRecordedBits, SmallShapes) {
  std::mt19937_64 gen(7);
  BitHash hash;
  for (int m = 1; m <= 12; ++m)
    for (int n = 1; n <= 12; ++n)
      for (const Fill fill : {Fill::kUniform, Fill::kIntegers, Fill::kSparse, Fill::kRankOne,
                              Fill::kZeroColumn, Fill::kZeroRow, Fill::kPattern})
        AddDecomposition(hash, m, n, fill, gen);
  EXPECT_EQ(hash.Value(), 0x60b55b88bf7c528eULL) << std::hex << hash.Value();
}

// Tall and wide matrices of the regression and benchmark sizes, one hash each; those of 4096
// rows and more were recorded after the merged sweeps of the reduction, before U's rotations were
// kept back.
TEST(SvdRecordedBits, LargeShapes) {
  struct Case {
    int m, n;
    Fill fill;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {3000, 3, Fill::kUniform, 0x30c87034b3bafb31ULL},
      {3000, 3, Fill::kPattern, 0xc168ff5b5450103dULL},
      {1000, 3, Fill::kSparse, 0x65e7081527d003e1ULL},
      {200, 20, Fill::kUniform, 0x0daaff9bd916fc5fULL},
      {200, 20, Fill::kZeroRow, 0x1444e8bbe2110bbeULL},
      {57, 13, Fill::kIntegers, 0xaa7da70cb7055c4cULL},
      {40, 9, Fill::kZeroColumn, 0x8c387929e948c941ULL},
      {5, 30, Fill::kUniform, 0x5a642dbd4d9bda3aULL},
      {64, 64, Fill::kUniform, 0x3254c1b61ebb3635ULL},
      {5000, 3, Fill::kUniform, 0x3720660328c90d0bULL},
      {4096, 3, Fill::kPattern, 0x93e024694615dadbULL},
      {6000, 5, Fill::kSparse, 0x63bdde952cf6663dULL},
      {4500, 8, Fill::kZeroRow, 0x6616a2963a9f34feULL},
      {4100, 12, Fill::kIntegers, 0xa82501cad9c4d5b3ULL},
      {100, 6, Fill::kRankOne, 0x2f13cbd729f194bfULL},
  };
  std::mt19937_64 gen(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " x " << c.n << " fill " << static_cast<int>(c.fill));
    BitHash hash;
    AddDecomposition(hash, c.m, c.n, c.fill, gen);
    EXPECT_EQ(hash.Value(), c.hash) << std::hex << hash.Value();
  }
}

// Tall shapes whose first column, or first and last columns, are zero: the reduction then has
// steps without a column reflection but with a row reflection, and zero singular values.
TEST(SvdRecordedBits, ZeroColumns) {
  std::mt19937_64 gen(17);
  BitHash hash;
  for (const int n : {1, 2, 3, 4, 5, 8, 9})
    for (const int m : {n, n + 1, 10, 100, 4500}) {
      if (m < n) continue;
      for (const bool lastToo : {false, true}) {
        ZELMat<double> a(m, n);
        FillMatrix(a, Fill::kUniform, gen);
        for (int i = 0; i < m; ++i) {
          a[i][0] = 0.0;
          if (lastToo) a[i][n - 1] = 0.0;
        }
        AddFactors(hash, a);
      }
    }
  EXPECT_EQ(hash.Value(), 0x350fbdf77db0a803ULL) << std::hex << hash.Value();
}

// svdsolve on arbitrary factors, not only decompositions: zero and non-zero singular values,
// wide and tall shapes, one hash for all.
TEST(SvdRecordedBits, Solve) {
  std::mt19937_64 gen(13);
  BitHash hash;
  for (const int m : {1, 2, 3, 7, 64, 1000, 5000})
    for (const int n : {1, 2, 3, 4, 5, 9}) {
      ZELMat<double> u(m, n);
      ZELMat<double> v(n, n);
      ZELVec<double> w(n);
      ZELVec<double> b(m);
      ZELVec<double> x(n);
      FillMatrix(u, Fill::kUniform, gen);
      FillMatrix(v, Fill::kUniform, gen);
      for (int j = 0; j < n; ++j)
        w[j] = gen() % 3 == 0 ? 0.0 : static_cast<double>(gen() >> 11) * 0x1p-50;
      for (int i = 0; i < m; ++i)
        b[i] = static_cast<double>(gen() >> 11) * 0x1p-52 - 1.0;
      ZEL::svdsolve(u, w, v, b, x);
      for (int j = 0; j < n; ++j)
        hash.Add(x[j]);
    }
  EXPECT_EQ(hash.Value(), 0x22b9e88088abd314ULL) << std::hex << hash.Value();
}

// Non-finite input ends in the convergence failure; the outcome is part of the record.
TEST(SvdRecordedBits, NonFiniteInput) {
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    ZELMat<double> a(6, 3);
    ZELVec<double> w(3);
    ZELMat<double> v(3, 3);
    std::mt19937_64 gen(5);
    FillMatrix(a, Fill::kUniform, gen);
    a[4][1] = bad;
    EXPECT_THROW(ZEL::svdcmp(a, w, v), ExcZel);
  }
}

}  // namespace
