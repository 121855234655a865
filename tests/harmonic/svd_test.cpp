/*
 * Checks the singular value decomposition and its solver against exact factors, algebraic
 * identities and expected failures. Test matrices are plain nested vectors; one helper copies them
 * into the library's matrix type, runs svdcmp and copies the factors back out, so the input stays
 * available for comparison. The error helpers then reduce a whole factorization to one worst
 * deviation, which the tests compare with a tolerance. The solver tests work on the library types
 * directly, one with factors written by hand and one with factors from svdcmp.
 */
#include "zel/harmonic/svd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/near.hpp"
#include "zel/core/exc_zel.hpp"

namespace {

using Rows = std::vector<std::vector<double>>;

// For an m x n input, u is m x n, w has n values and v is n x n. Column k of u, w[k] and column k
// of v belong together, so sorting w alone would break the product.
struct Factors {
  Rows u;
  std::vector<double> w;
  Rows v;
};

// The loop bounds come from `a`, so `rows` must have at least that many rows and columns.
void Fill(ZELMat<double>& a, const Rows& rows) {
  for (int i = 0; i < a.rows(); ++i)
    for (int j = 0; j < a.cols(); ++j)
      a[i][j] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
}

Rows ToRows(const ZELMat<double>& a) {
  Rows rows(static_cast<std::size_t>(a.rows()));
  for (int i = 0; i < a.rows(); ++i)
    rows[static_cast<std::size_t>(i)].assign(a[i], a[i] + a.cols());
  return rows;
}

/// Runs svdcmp on a copy of `rows` and returns U, w and V.
Factors Decompose(const Rows& rows) {
  const int m = static_cast<int>(rows.size());
  // The column count is read from the first row, so `rows` must not be empty and its rows must be
  // equally long.
  const int n = static_cast<int>(rows[0].size());
  ZELMat<double> a(m, n);
  Fill(a, rows);
  ZELVec<double> w(n);
  // With n == 0 the matrix still gets one row; the resize below cuts the copied V back to n rows.
  ZELMat<double> v(n > 0 ? n : 1, n);
  // svdcmp overwrites `a` with U, which is why U is read from `a` afterwards.
  ZEL::svdcmp(a, w, v);
  Factors f{ToRows(a), std::vector<double>(w.data(), w.data() + n), {}};
  f.v = ToRows(v);
  f.v.resize(static_cast<std::size_t>(n));
  return f;
}

// Only ExcZel is turned into text; any other exception leaves the helper and fails the calling
// test.
std::string ExcText(const Rows& rows) {
  try {
    Decompose(rows);
  } catch (const ExcZel& e) {
    return e.GetMessage();
  }
  return "no exception";
}

::testing::AssertionResult RowsNear(const Rows& actual, const Rows& expected, double tol) {
  if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "row count";
  for (std::size_t i = 0; i < actual.size(); ++i) {
    auto r = zel_test::VectorNear(actual[i], expected[i], tol);
    if (!r) return r << " in row " << i;
  }
  return ::testing::AssertionSuccess();
}

/// max |(U diag(w) V^T - A)(r, c)|.
double ReconstructionError(const Rows& a, const Factors& f) {
  double worst = 0;
  for (std::size_t r = 0; r < a.size(); ++r) {
    for (std::size_t c = 0; c < a[0].size(); ++c) {
      double s = 0;
      for (std::size_t k = 0; k < f.w.size(); ++k)
        s += f.u[r][k] * f.w[k] * f.v[c][k];
      worst = std::fmax(worst, std::fabs(s - a[r][c]));
    }
  }
  return worst;
}

/// max |(M^T M - I)(j, k)| over the columns j, k of M whose flag is set.
double OrthonormalityError(const Rows& m, const std::vector<bool>& use) {
  // `use` also sets the number of columns compared, so it needs one flag per column of M. With j
  // == k the sum is a squared column length, expected to be 1; otherwise it is a dot product,
  // expected to be 0.
  double worst = 0;
  for (std::size_t j = 0; j < use.size(); ++j) {
    for (std::size_t k = 0; k < use.size(); ++k) {
      if (!use[j] || !use[k]) continue;
      double s = 0;
      for (const auto& row : m)
        s += row[j] * row[k];
      worst = std::fmax(worst, std::fabs(s - (j == k ? 1.0 : 0.0)));
    }
  }
  return worst;
}

TEST(Safehypot, Values) {
  struct Case {
    double a, b, expected;
  };
  // The last two pairs rule out squaring the arguments directly: 1e200 squared overflows to
  // infinity and 1e-200 squared underflows to 0, although both results are representable.
  const Case cases[] = {{3, 4, 5},
                        {4, 3, 5},
                        {-3, 4, 5},
                        {0, 0, 0},
                        {-3, 0, 3},
                        {0, -7, 7},
                        {1e200, 1e200, 1.4142135623730951e200},
                        {1e-200, 1e-200, 1.4142135623730951e-200}};
  for (const Case& c : cases) {
    const double h = ZEL::safehypot(c.a, c.b);
    EXPECT_TRUE(std::isfinite(h)) << c.a << ", " << c.b;
    EXPECT_TRUE(zel_test::WithinUlps(h, c.expected, 1)) << c.a << ", " << c.b;
  }
}

// Small matrices whose factors are known exactly: the signs come from the Householder
// reflections, a negative singular value is made positive by negating its column of V, and the
// values stay in the order of the columns.
TEST(Svdcmp, SmallMatricesGiveExactFactors) {
  struct Case {
    const char* name;
    Rows a, u;
    std::vector<double> w;
    Rows v;
  };
  // In the diag(2, -3) case, entry (1, 1) is rebuilt as -1 * 3 * 1 = -3 and entry (0, 0) as -1 * 2
  // * -1 = 2.
  const Case cases[] = {
      {"1x1", {{5}}, {{-1}}, {5}, {{-1}}},
      {"diag(1, 2) stays unsorted",
       {{1, 0}, {0, 2}},
       {{-1, 0}, {0, -1}},
       {1, 2},
       {{-1, 0}, {0, -1}}},
      {"diag(2, -3) flips column 1 of V",
       {{2, 0}, {0, -3}},
       {{-1, 0}, {0, -1}},
       {2, 3},
       {{-1, 0}, {0, 1}}},
      {"zero matrix", {{0, 0}, {0, 0}}, {{1, 0}, {0, 1}}, {0, 0}, {{1, 0}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Factors f = Decompose(c.a);
    for (std::size_t k = 0; k < c.w.size(); ++k)
      EXPECT_TRUE(zel_test::SameBits(f.w[k], c.w[k])) << "w[" << k << "]";
    // U and V are compared by value, so a -0 in either is accepted where 0 is listed.
    for (std::size_t r = 0; r < c.u.size(); ++r)
      for (std::size_t k = 0; k < c.w.size(); ++k)
        EXPECT_EQ(f.u[r][k], c.u[r][k]) << "U(" << r << ", " << k << ")";
    for (std::size_t r = 0; r < c.v.size(); ++r)
      for (std::size_t k = 0; k < c.w.size(); ++k)
        EXPECT_EQ(f.v[r][k], c.v[r][k]) << "V(" << r << ", " << k << ")";
  }
}

// The column (1, 2, 2) has length sqrt(1 + 4 + 4) = 3, the single singular value. U is the column
// divided by -3, and V = -1 cancels that sign.
TEST(Svdcmp, SingleColumn) {
  const Factors f = Decompose({{1}, {2}, {2}});
  EXPECT_TRUE(zel_test::Near(f.w[0], 3, 1e-15));
  EXPECT_TRUE(RowsNear(f.u, {{-1.0 / 3}, {-2.0 / 3}, {-2.0 / 3}}, 1e-15));
  EXPECT_TRUE(RowsNear(f.v, {{-1}}, 1e-15));
}

// Random matrices of several shapes, including wide ones (m < n) and the tall shapes of the
// harmonic fit: the factors reproduce A, the columns of U and V are orthonormal, w >= 0.
TEST(Svdcmp, RandomMatricesReproduceTheirInput) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> dist(-10, 10);
  const std::pair<int, int> shapes[] = {{1, 1}, {2, 2},  {5, 3},   {3, 5}, {1, 4},
                                        {8, 8}, {50, 3}, {40, 20}, {7, 6}, {2, 9}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.first) + "x" + std::to_string(shape.second));
    Rows a(static_cast<std::size_t>(shape.first),
           std::vector<double>(static_cast<std::size_t>(shape.second)));
    for (auto& row : a)
      for (double& x : row)
        x = dist(gen);
    const Factors f = Decompose(a);
    EXPECT_LT(ReconstructionError(a, f), 1e-12);
    // The cutoff is relative to the largest value because rounding can leave a tiny residue where
    // the exact singular value is zero.
    const double wmax = *std::max_element(f.w.begin(), f.w.end());
    std::vector<bool> nonzero;
    for (const double x : f.w) {
      EXPECT_GE(x, 0.0);
      nonzero.push_back(x > 1e-12 * wmax);
    }
    // Columns of U with a zero singular value are left out: a 3 x 5 input gives U five columns of
    // length 3, and at most three of them can be orthonormal. V is square, so all its columns are
    // checked.
    EXPECT_LT(OrthonormalityError(f.u, nonzero), 1e-13);
    EXPECT_LT(OrthonormalityError(f.v, std::vector<bool>(f.w.size(), true)), 1e-13);
    // A wide matrix has at most m non-zero singular values.
    EXPECT_LE(std::count(nonzero.begin(), nonzero.end(), true), shape.first);
  }
}

// Each column is a multiple of (1, 1, 1, 1), so the rank is 1. The squared entries sum to 4 * (1 +
// 1 + 4) = 24, giving one singular value of sqrt(24) and two of zero.
TEST(Svdcmp, RankDeficientMatrixIsReproduced) {
  const Rows a = {{1, 1, 2}, {1, 1, 2}, {1, 1, 2}, {1, 1, 2}};
  const Factors f = Decompose(a);
  // Sorting a copy finds the large value wherever it lies, while f.w keeps the column order that
  // the reconstruction needs.
  std::vector<double> w = f.w;
  std::sort(w.begin(), w.end());
  EXPECT_TRUE(zel_test::Near(w[2], std::sqrt(24.0), 1e-14));  // ||A||_F, all in one value
  EXPECT_LT(w[1], 1e-15);
  EXPECT_LT(w[0], 1e-15);
  EXPECT_LT(ReconstructionError(a, f), 1e-14);
  EXPECT_LT(OrthonormalityError(f.v, {true, true, true}), 1e-14);
}

TEST(Svdcmp, NonFiniteInputFailsToConverge) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ExcText({{nan, 1}, {2, 3}}), "no convergence in 30 svdcmp iterations");
  EXPECT_EQ(ExcText({{inf, 1}, {2, 3}}), "no convergence in 30 svdcmp iterations");
  EXPECT_EQ(ExcText({{1, 2, 3}, {4, nan, 6}, {7, 8, 9}}), "no convergence in 30 svdcmp iterations");
  // One column needs no sweep: the NaN comes back without a failure.
  const Factors f = Decompose({{nan}, {1}});
  EXPECT_TRUE(std::isnan(f.w[0]));
}

// With identity U and V the solution is b divided by w: x[0] = 4 / 2 = 2. For w[1] = 0 the
// component must come out as 0, not as 6 / 0.
TEST(Svdsolve, ZeroedSingularValueDropsItsDirection) {
  ZELMat<double> u(2, 2);
  ZELMat<double> v(2, 2);
  Fill(u, {{1, 0}, {0, 1}});
  Fill(v, {{1, 0}, {0, 1}});
  ZELVec<double> w(2);
  w[0] = 2;
  w[1] = 0;
  ZELVec<double> b(2);
  b[0] = 4;
  b[1] = 6;
  ZELVec<double> x(2);
  ZEL::svdsolve(u, w, v, b, x);
  EXPECT_TRUE(zel_test::SameBits(x[0], 2));
  EXPECT_TRUE(zel_test::SameBits(x[1], 0));
}

TEST(Svdsolve, SolvesOverdeterminedSystemInLeastSquares) {
  // Line through (0, 1), (1, 3), (2, 5), (3, 8): normal equations give (0.8, 2.3).
  const Rows a = {{1, 0}, {1, 1}, {1, 2}, {1, 3}};
  ZELMat<double> u(4, 2);
  // Each row of the design matrix is (1, x), so the solution holds the intercept first and the
  // slope second. svdcmp replaces this matrix with U, and must run before svdsolve, which takes
  // the factors.
  Fill(u, a);
  ZELVec<double> w(2);
  ZELMat<double> v(2, 2);
  ZEL::svdcmp(u, w, v);
  ZELVec<double> b(4);
  const double y[] = {1, 3, 5, 8};
  for (int i = 0; i < 4; ++i)
    b[i] = y[i];
  ZELVec<double> x(2);
  ZEL::svdsolve(u, w, v, b, x);
  EXPECT_TRUE(zel_test::Near(x[0], 0.8, 1e-14));
  EXPECT_TRUE(zel_test::Near(x[1], 2.3, 1e-14));
}

}  // namespace
