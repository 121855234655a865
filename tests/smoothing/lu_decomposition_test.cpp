#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "support/near.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/smoothing/lu_decomposition.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;
using Rows = std::vector<std::vector<double>>;

void Fill(ZELMat<double>& a, const Rows& rows) {
  for (int i = 0; i < a.rows(); ++i)
    for (int j = 0; j < a.cols(); ++j)
      a[i][j] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
}

// Worked decompositions; every value is exact. The 2 x 2 cases are small enough to follow by
// hand: the pivot choice compares |a[i][j]| scaled by the largest |element| of row i.
TEST(Ludcmp, WorkedDecompositionsAndSolves) {
  struct Case {
    const char* name;
    Rows a;
    Rows lu;
    std::vector<int> indx;
    double d;
    std::vector<double> b;
    std::vector<double> x;
  };
  const Case cases[] = {
      {"exchange at step 0", {{0, 1}, {1, 0}}, {{1, 0}, {0, 1}}, {1, 1}, -1, {2, 3}, {3, 2}},
      // Scaled pivots 2/2 and 4/4 tie at step 0: the later row wins. The solution's second
      // component is 0 / -0.5 = -0.
      {"tie", {{2, 1}, {4, 3}}, {{4, 3}, {0.5, -0.5}}, {1, 1}, -1, {1, 2}, {0.5, -0.0}},
      // Plain partial pivoting would keep row 0 (|10| > |1|); scaled, row 0 gives 10/10000 and
      // row 1 gives 1/1, so row 1 becomes the pivot.
      {"implicit scaling",
       {{10, 10000}, {1, 1}},
       {{1, 1}, {10, 9990}},
       {1, 1},
       -1,
       {11, 2},
       {2 + 9 / 9990.0, -9 / 9990.0}},
      {"no exchange", {{4, 1}, {2, 3}}, {{4, 1}, {0.5, 2.5}}, {0, 1}, 1, {5, 5}, {1, 1}},
      {"1 x 1", {{4}}, {{4}}, {0}, 1, {3}, {0.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.a.size());
    ZELMat<double> a(n, n);
    Fill(a, c.a);
    ZELVec<int> indx(n);
    double d = 0;
    ZEL::ludcmp(a, indx, d);
    EXPECT_TRUE(SameBits(d, c.d));
    for (int i = 0; i < n; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      EXPECT_EQ(indx[i], c.indx[ui]) << "indx[" << i << "]";
      for (int j = 0; j < n; ++j)
        EXPECT_TRUE(SameBits(a[i][j], c.lu[ui][static_cast<std::size_t>(j)]))
            << "(" << i << ", " << j << ")";
    }
    ZELVec<double> b(n);
    for (int i = 0; i < n; ++i)
      b[i] = c.b[static_cast<std::size_t>(i)];
    ZEL::lusolve(a, indx, b);
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(SameBits(b[i], c.x[static_cast<std::size_t>(i)])) << "x[" << i << "]";
  }
}

TEST(Ludcmp, ZeroPivotIsReplacedByTinyValue) {
  ZELMat<double> a(2, 2);
  Fill(a, {{1, 1}, {1, 1}});
  ZELVec<int> indx(2);
  double d = 0;
  ZEL::ludcmp(a, indx, d);
  EXPECT_EQ(indx[0], 1);
  EXPECT_EQ(indx[1], 1);
  EXPECT_EQ(d, -1);
  std::uint64_t bits = 0;
  const double pivot = a[1][1];
  std::memcpy(&bits, &pivot, sizeof bits);
  EXPECT_EQ(bits, 0x3BC79CA10C924223u);

  // The singular system is solved all the same, with a huge result.
  ZELVec<double> b(2);
  b[0] = 1;
  b[1] = 2;
  ZEL::lusolve(a, indx, b);
  EXPECT_TRUE(SameBits(b[1], -1 / 1e-20));
  EXPECT_TRUE(SameBits(b[0], 2 + 1e20));
}

TEST(Ludcmp, ZeroRowFailsBeforeAnythingChanges) {
  const Rows cases[] = {
      {{1, 2}, {0, 0}},
      {{0}},
      {{1, 2, 3}, {0, -0.0, 0}, {4, 5, 6}},
  };
  for (const Rows& rows : cases) {
    const int n = static_cast<int>(rows.size());
    SCOPED_TRACE(n);
    ZELMat<double> a(n, n);
    Fill(a, rows);
    ZELVec<int> indx(n);
    for (int i = 0; i < n; ++i)
      indx[i] = -7;
    double d = 5;
    try {
      ZEL::ludcmp(a, indx, d);
      ADD_FAILURE() << "no exception";
    } catch (const ExcZel& e) {
      EXPECT_EQ(e.GetMessage(), "Singular matrix in routine ludcmp");
    }
    EXPECT_EQ(d, 1);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(indx[i], -7);
      for (int j = 0; j < n; ++j)
        EXPECT_TRUE(
            SameBits(a[i][j], rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]));
    }
  }
}

// After the exchange at step 0 the old row 0 (scale 1/100) sits in row 2. At step 1 its
// scaled candidate is 1/100, below row 1's 0.05/1, so row 1 stays the pivot; a scale left
// behind with the row position (1/10) would wrongly pick row 2.
TEST(Ludcmp, RowScaleMovesWithTheExchangedRow) {
  ZELMat<double> a(3, 3);
  Fill(a, {{1, 1, 100}, {0, 0.05, 1}, {10, 0, 0}});
  ZELVec<int> indx(3);
  double d = 0;
  ZEL::ludcmp(a, indx, d);
  EXPECT_EQ(indx[0], 2);
  EXPECT_EQ(indx[1], 1);
  EXPECT_EQ(indx[2], 2);
  EXPECT_EQ(d, -1);
}

// A 5 x 5 matrix that needs row exchanges: L U reproduces the row-permuted matrix, the
// determinant d * prod(U[i][i]) matches, and repeated solves with one decomposition satisfy
// A x = b.
TEST(Ludcmp, ReproducesPermutedMatrixAndSolves) {
  const Rows original = {{0.5, 2, -1, 3, 0},
                         {4, -2, 1, 0, 1},
                         {1e-3, 1e-3, 2e-3, 0, 1e-3},
                         {-3, 7, 0.25, 1, -2},
                         {2, 1, 5, -4, 9}};
  const int n = 5;
  ZELMat<double> a(n, n);
  Fill(a, original);
  ZELVec<int> indx(n);
  double d = 0;
  ZEL::ludcmp(a, indx, d);

  Rows permuted = original;
  int exchanges = 0;
  for (int j = 0; j < n; ++j) {
    ASSERT_GE(indx[j], j);
    ASSERT_LT(indx[j], n);
    if (indx[j] != j) {
      std::swap(permuted[static_cast<std::size_t>(j)], permuted[static_cast<std::size_t>(indx[j])]);
      ++exchanges;
    }
  }
  EXPECT_GT(exchanges, 0);
  EXPECT_EQ(d, exchanges % 2 == 0 ? 1 : -1);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double lu = 0;
      for (int k = 0; k <= std::min(i, j); ++k)
        lu += (k == i ? 1.0 : a[i][k]) * a[k][j];
      EXPECT_TRUE(
          Near(lu, permuted[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], 1e-13))
          << "(" << i << ", " << j << ")";
    }
  }

  for (int unit = 0; unit < n; ++unit) {
    SCOPED_TRACE(unit);
    ZELVec<double> b(n);
    for (int i = 0; i < n; ++i)
      b[i] = i == unit ? 1.0 : 0.0;
    ZEL::lusolve(a, indx, b);
    for (int i = 0; i < n; ++i) {
      double ax = 0;
      for (int j = 0; j < n; ++j)
        ax += original[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * b[j];
      EXPECT_TRUE(Near(ax, i == unit ? 1.0 : 0.0, 1e-10)) << "row " << i;
    }
  }
}

// Forward substitution starts at the first non-zero element of the permuted right-hand side:
// a NaN multiplier that only ever meets leading zeros does not reach the result.
TEST(Lusolve, SkipsLeadingZerosOfTheRightHandSide) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ZELMat<double> a(3, 3);
  Fill(a, {{1, 0, 0}, {nan, 1, 0}, {nan, 2, 1}});
  ZELVec<int> indx(3);
  for (int i = 0; i < 3; ++i)
    indx[i] = i;
  ZELVec<double> b(3);
  b[0] = 0;
  b[1] = 5;
  b[2] = 11;
  ZEL::lusolve(a, indx, b);
  EXPECT_TRUE(SameBits(b[0], 0.0));
  EXPECT_TRUE(SameBits(b[1], 5.0));
  EXPECT_TRUE(SameBits(b[2], 1.0));

  // Once a non-zero element has been met, later rows use every term from there on.
  b[0] = 1;
  b[1] = 5;
  b[2] = 11;
  ZEL::lusolve(a, indx, b);
  EXPECT_TRUE(std::isnan(b[1]));
}

}  // namespace
