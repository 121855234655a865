// ZEL::svdcmp and ZEL::svdsolve against the plain reference kernels, bit for bit: the fused
// sweeps of tall matrices, the kept rotations of U and the blocked column sums must leave every
// element of U, w and V as the one-sweep-per-step algorithm leaves it.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <string>

#include "support/bit_hash.hpp"
#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/harmonic_svd.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/svd.hpp"

namespace {

using zel_test::SameBitsOrNaNAs;
using zel_test::SvdFill;

std::span<const double> Elements(const ZELMat<double>& a) {
  return {a.data(), static_cast<std::size_t>(a.rows()) * static_cast<std::size_t>(a.cols())};
}
std::span<const double> Elements(const ZELVec<double>& v) {
  return {v.data(), static_cast<std::size_t>(v.size())};
}

/// U, w and V of a decomposition, or the failure's message.
struct Factors {
  Factors(const ZELMat<double>& a, bool reference)
      : u(a.rows(), a.cols()), w(a.cols()), v(a.cols(), a.cols()) {
    std::copy(Elements(a).begin(), Elements(a).end(), u.data());
    try {
      if (reference) {
        zel_test::reference::svdcmp(u, w, v);
      } else {
        ZEL::svdcmp(u, w, v);
      }
    } catch (const ExcZel& e) {
      failure = e.GetMessage();
    }
  }
  ZELMat<double> u;
  ZELVec<double> w;
  ZELMat<double> v;
  std::string failure;
};

/// The library's decomposition of a equals the reference's, outcome and bits.
void ExpectSameDecomposition(const ZELMat<double>& a, const std::string& description) {
  const Factors fast(a, false);
  const Factors plain(a, true);
  ASSERT_EQ(fast.failure, plain.failure) << description;
  if (!plain.failure.empty()) return;
  EXPECT_TRUE(SameBitsOrNaNAs(Elements(fast.w), Elements(plain.w), description + ": w"));
  EXPECT_TRUE(SameBitsOrNaNAs(Elements(fast.u), Elements(plain.u), description + ": U"));
  EXPECT_TRUE(SameBitsOrNaNAs(Elements(fast.v), Elements(plain.v), description + ": V"));
}

std::string Describe(int m, int n, SvdFill fill) {
  std::ostringstream os;
  os << m << " x " << n << ", fill " << static_cast<int>(fill);
  return os.str();
}

// Every shape up to 12 x 12 (also m < n) with each kind of fill.
TEST(SvdDifferential, SmallShapes) {
  std::mt19937_64 gen(7);
  for (int m = 1; m <= 12; ++m)
    for (int n = 1; n <= 12; ++n)
      for (const SvdFill fill : zel_test::kAllSvdFills) {
        ZELMat<double> a(m, n);
        zel_test::FillMatrix(a, fill, gen);
        ExpectSameDecomposition(a, Describe(m, n, fill));
      }
}

// Tall and wide matrices of the regression and benchmark sizes; from 4096 rows U's rotations are
// kept back and applied in blocks of rows, and up to 8 columns the reduction takes fused sweeps.
TEST(SvdDifferential, LargeAndTallShapes) {
  struct Case {
    int m, n;
    SvdFill fill;
  };
  const Case cases[] = {
      {3000, 3, SvdFill::kUniform},   {3000, 3, SvdFill::kPattern},   {1000, 3, SvdFill::kSparse},
      {200, 20, SvdFill::kUniform},   {200, 20, SvdFill::kZeroRow},   {57, 13, SvdFill::kIntegers},
      {40, 9, SvdFill::kZeroColumn},  {5, 30, SvdFill::kUniform},     {64, 64, SvdFill::kUniform},
      {5000, 3, SvdFill::kUniform},   {4096, 3, SvdFill::kPattern},   {6000, 5, SvdFill::kSparse},
      {4500, 8, SvdFill::kZeroRow},   {4100, 12, SvdFill::kIntegers}, {100, 6, SvdFill::kRankOne},
      {4095, 1, SvdFill::kUniform},   {8192, 2, SvdFill::kIntegers},  {4096, 9, SvdFill::kUniform},
      {4097, 7, SvdFill::kZeroColumn}};
  std::mt19937_64 gen(11);
  for (const Case& c : cases) {
    ZELMat<double> a(c.m, c.n);
    zel_test::FillMatrix(a, c.fill, gen);
    ExpectSameDecomposition(a, Describe(c.m, c.n, c.fill));
  }
}

// Tall shapes whose first column, or first and last columns, are zero: the reduction then has
// steps without a column reflection but with a row reflection, and zero singular values.
TEST(SvdDifferential, ZeroColumns) {
  std::mt19937_64 gen(17);
  for (const int n : {1, 2, 3, 4, 5, 8, 9})
    for (const int m : {n, n + 1, 10, 100, 4500})
      for (const bool lastToo : {false, true}) {
        ZELMat<double> a(m, n);
        zel_test::FillMatrix(a, SvdFill::kUniform, gen);
        for (int i = 0; i < m; ++i) {
          a[i][0] = 0.0;
          if (lastToo) a[i][n - 1] = 0.0;
        }
        ExpectSameDecomposition(a,
                                Describe(m, n, SvdFill::kUniform) +
                                    (lastToo ? ", first and last columns 0" : ", first column 0"));
      }
}

// A NaN or an infinity anywhere ends in the convergence failure, except in a single column, which
// needs no iteration and returns the non-finite value.
TEST(SvdDifferential, NonFiniteInput) {
  const double kBad[] = {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()};
  struct Case {
    int m, n, row, col;
  };
  const Case cases[] = {{6, 3, 4, 1}, {2, 2, 0, 0}, {5000, 3, 4000, 2}, {9, 1, 3, 0}, {3, 7, 2, 6}};
  std::mt19937_64 gen(5);
  for (const double bad : kBad)
    for (const Case& c : cases) {
      ZELMat<double> a(c.m, c.n);
      zel_test::FillMatrix(a, SvdFill::kUniform, gen);
      a[c.row][c.col] = bad;
      const std::string description =
          Describe(c.m, c.n, SvdFill::kUniform) + ", non-finite at " + std::to_string(c.row);
      ExpectSameDecomposition(a, description);
      if (c.n > 1) {
        EXPECT_EQ(Factors(a, false).failure, "no convergence in 30 svdcmp iterations")
            << description;
      }
    }
}

// svdsolve on arbitrary factors, not only decompositions: zero and non-zero singular values,
// wide and tall shapes.
TEST(SvdDifferential, Solve) {
  std::mt19937_64 gen(13);
  for (const int m : {1, 2, 3, 7, 64, 1000, 5000})
    for (const int n : {1, 2, 3, 4, 5, 9}) {
      ZELMat<double> u(m, n);
      ZELMat<double> v(n, n);
      ZELVec<double> w(n);
      ZELVec<double> b(m);
      ZELVec<double> x(n);
      ZELVec<double> expected(n);
      zel_test::FillMatrix(u, SvdFill::kUniform, gen);
      zel_test::FillMatrix(v, SvdFill::kUniform, gen);
      for (int j = 0; j < n; ++j)
        w[j] = gen() % 3 == 0 ? 0.0 : static_cast<double>(gen() >> 11) * 0x1p-50;
      for (int i = 0; i < m; ++i)
        b[i] = zel_test::RawUniform(gen);
      ZEL::svdsolve(u, w, v, b, x);
      zel_test::reference::svdsolve(u, w, v, b, expected);
      EXPECT_TRUE(SameBitsOrNaNAs(Elements(x), Elements(expected),
                                  "solve " + std::to_string(m) + " x " + std::to_string(n)));
    }
}

// The reference itself, pinned: U, w and V over every small shape and fill hash to the value
// recorded from the plain decomposition. It uses only +, -, *, / and sqrt, so the hash holds on
// any IEEE-754 platform.
TEST(SvdReference, RecordedBitsOfSmallShapes) {
  std::mt19937_64 gen(7);
  zel_test::BitHash hash;
  for (int m = 1; m <= 12; ++m)
    for (int n = 1; n <= 12; ++n)
      for (const SvdFill fill : zel_test::kAllSvdFills) {
        ZELMat<double> a(m, n);
        zel_test::FillMatrix(a, fill, gen);
        const Factors plain(a, true);
        if (!plain.failure.empty()) {
          hash.Add(std::uint64_t{0xdead});
          continue;
        }
        for (const double e : Elements(plain.u))
          hash.Add(e);
        for (const double e : Elements(plain.w))
          hash.Add(e);
        for (const double e : Elements(plain.v))
          hash.Add(e);
      }
  EXPECT_EQ(hash.Value(), 0x60b55b88bf7c528eULL) << std::hex << hash.Value();
}

}  // namespace
