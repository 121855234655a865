/*
 * Tests the least-squares step and the routines under it on small problems whose answers can be
 * worked out by hand. Most of the step tests share a fixture holding exact points of a known
 * parabola, and its state carries over from one step to the next: a negative lambda starts the
 * fit, later calls adapt lambda, and a zero lambda asks for the final covariance. Results are
 * compared bit for bit where two paths must do the same arithmetic, and within a tolerance where
 * rounding is expected. The failure tests also check what state an exception leaves behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/near.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/fit/levenberg_marquardt.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;

// y = a0 + a1 x + a2 x^2: linear in its parameters, so chi-square is a quadratic form.
void Quadratic(double x, const ZELVec<double>& a, double& y, ZELVec<double>& d) {
  // The derivatives in d do not depend on a, so the curvature matrix is the same at any parameters
  // and only the gradient changes between steps.
  y = a[0] + a[1] * x + a[2] * x * x;
  d[0] = 1;
  d[1] = x;
  d[2] = x * x;
}

// The same values with derivatives of the wrong sign: every step goes uphill.
void QuadraticWrongSign(double x, const ZELVec<double>& a, double& y, ZELVec<double>& d) {
  // Only the derivatives are negated, after Quadratic has filled them. The values stay right, so
  // chi-square is still the true one while the gradient points the wrong way.
  Quadratic(x, a, y, d);
  for (int k = 0; k < 3; ++k)
    d[k] = -d[k];
}

// a2 has no influence: its derivative is zero everywhere.
void QuadraticWithoutA2(double x, const ZELVec<double>& a, double& y, ZELVec<double>& d) {
  // The zero derivative makes row and column 2 of the curvature matrix exactly zero.
  y = a[0] + a[1] * x;
  d[0] = 1;
  d[1] = x;
  d[2] = 0;
}

// Refuses parameters with a0 above 10.
void QuadraticBounded(double x, const ZELVec<double>& a, double& y, ZELVec<double>& d) {
  // Throws before y or d is written, so the caller gets no values for the refused point.
  if (a[0] > 10) ThrowNumericError("a0 out of range");
  Quadratic(x, a, y, d);
}

// The target sets the number of entries copied, so values must hold at least v.size() of them.
void Fill(ZELVec<double>& v, const std::vector<double>& values) {
  for (int i = 0; i < v.size(); ++i)
    v[i] = values[static_cast<std::size_t>(i)];
}

// Needs at least m.rows() rows of at least m.cols() entries each, since the bounds come from the
// matrix and not from the lists.
void Fill(ZELMat<double>& m, const std::vector<std::vector<double>>& rows) {
  for (int i = 0; i < m.rows(); ++i)
    for (int j = 0; j < m.cols(); ++j)
      m[i][j] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
}

// Points of y = 1 + 2x + 3x^2 at x = 0 .. 5, sigma 0.5, and a 3-parameter fit state.
struct QuadraticFit {
  static constexpr int N = 6;
  static constexpr int M = 3;
  ZELVec<double> x{N}, y{N}, sigma{N};
  ZELVec<double> params{M};
  ZELVec<bool> mask{M};
  ZELMat<double> covariance{M, M}, curvature{M, M};
  LmWorkspace workspace{M};
  double chiSquare = 0;
  // Negative, so the first Step() initialises the fit. Later calls read the value the previous one
  // left here.
  double lambda = -1;

  // The points lie exactly on the parabola, so the minimum is chi-square 0 at parameters (1, 2,
  // 3). Both lists need M entries.
  explicit QuadraticFit(std::vector<double> start, std::vector<bool> free = {true, true, true}) {
    for (int i = 0; i < N; ++i) {
      x[i] = i;
      y[i] = 1 + 2.0 * i + 3.0 * i * i;
      sigma[i] = 0.5;
    }
    Fill(params, start);
    for (int l = 0; l < M; ++l)
      mask[l] = free[static_cast<std::size_t>(l)];
  }
  // Hands over the fixture's own members, so repeated calls continue one fit. A test changes the
  // course of the fit by setting lambda between calls.
  void Step(ModelFunction model = &Quadratic) {
    LevenbergMarquardtStep(x, y, sigma, params, mask, covariance, curvature, chiSquare, model,
                           lambda, workspace);
  }
  // chi-square at the given parameters, accumulated on its own.
  double ChiSquareAt(const std::vector<double>& p) {
    // Works on local vectors and matrices, leaving the fit state untouched. The mask only selects
    // derivatives and does not affect chi-square, and QuadraticWrongSign gives the same values as
    // Quadratic, so the result also serves as reference for that model.
    ZELVec<double> q(M);
    Fill(q, p);
    ZELMat<double> c(M, M);
    ZELVec<double> g(M);
    double chi = 0;
    AccumulateCurvature(x, y, sigma, q, mask, c, g, chi, &Quadratic);
    return chi;
  }
};

TEST(AccumulateCurvature, SumsOverFreeParametersPacked) {
  // x = 0, 1, 2; y = 1, 2, 5; sigma = 1, 1, 0.5 (weights 1, 1, 4); model 0, derivatives
  // [1, x, x^2]. curvature = sum w d d^T, gradient = sum w y d, chi-square = sum w y^2.
  ZELVec<double> x(3), y(3), sigma(3), params(3);
  Fill(x, {0, 1, 2});
  Fill(y, {1, 2, 5});
  Fill(sigma, {1, 1, 0.5});
  Fill(params, {0, 0, 0});
  struct Case {
    std::vector<bool> free;
    std::vector<std::vector<double>> curvature;
    std::vector<double> gradient;
  };
  // With all three free, gradient[1] = 1*1*0 + 1*2*1 + 4*5*2 = 42 and curvature[1][1] = 0 + 1 +
  // 4*4 = 17. Fixing parameter 1 drops its row and column, and parameter 2 moves up to packed
  // index 1.
  const Case cases[] = {
      {{true, true, true}, {{6, 9, 17}, {9, 17, 33}, {17, 33, 65}}, {23, 42, 82}},
      {{true, false, true}, {{6, 17}, {17, 65}}, {23, 82}},
      {{false, true, false}, {{17}}, {42}},
  };
  for (const auto& c : cases) {
    ZELVec<bool> mask(3);
    for (int l = 0; l < 3; ++l)
      mask[l] = c.free[static_cast<std::size_t>(l)];
    ZELMat<double> curvature(3, 3);
    ZELVec<double> gradient(3);
    // The start value -1 shows that the routine resets chi-square and does not add to what it
    // finds. The expected 105 is 1*1 + 1*4 + 4*25, whatever the mask.
    double chi = -1;
    AccumulateCurvature(x, y, sigma, params, mask, curvature, gradient, chi, &Quadratic);
    EXPECT_EQ(chi, 105);
    // Only the leading F x F block is compared. The sums are small integers, so exact equality is
    // justified.
    const std::size_t F = c.gradient.size();
    for (std::size_t j = 0; j < F; ++j) {
      EXPECT_EQ(gradient[static_cast<int>(j)], c.gradient[j]) << "j " << j;
      for (std::size_t k = 0; k < F; ++k)
        EXPECT_EQ(curvature[static_cast<int>(j)][static_cast<int>(k)], c.curvature[j][k])
            << "j " << j << " k " << k;
    }
  }
}

TEST(LevenbergMarquardtStep, FirstCallThatImproves) {
  QuadraticFit fit({0, 0, 0});
  const double startChi = fit.ChiSquareAt({0, 0, 0});
  fit.Step();
  // The first call starts from lambda 0.001, and an accepted step multiplies it by 0.1. The
  // expected value is written as that product because the literal 0.0001 could differ in the last
  // bit.
  EXPECT_TRUE(SameBits(fit.lambda, 0.001 * 0.1));
  EXPECT_LT(fit.chiSquare, startChi);
  EXPECT_TRUE(SameBits(fit.workspace.previousChiSquare, fit.chiSquare));
  EXPECT_EQ(fit.workspace.freeCount, 3);
  EXPECT_NE(fit.params[0], 0);
  // The accepted chi-square is that of the new parameters.
  EXPECT_TRUE(
      SameBits(fit.chiSquare, fit.ChiSquareAt({fit.params[0], fit.params[1], fit.params[2]})));
}

TEST(LevenbergMarquardtStep, FirstCallThatGetsWorse) {
  QuadraticFit fit({0.5, 0.5, 0.5});
  const double startChi = fit.ChiSquareAt({0.5, 0.5, 0.5});
  fit.Step(&QuadraticWrongSign);
  // A rejected step multiplies lambda by 10 and keeps the old parameters and chi-square.
  EXPECT_TRUE(SameBits(fit.lambda, 0.001 * 10));
  EXPECT_TRUE(SameBits(fit.chiSquare, startChi));
  for (int l = 0; l < 3; ++l)
    EXPECT_TRUE(SameBits(fit.params[l], 0.5));
  // The second rejection starts from the lambda of the first, which shows that the state survives
  // a failed trial and that lambda keeps growing.
  fit.Step(&QuadraticWrongSign);
  EXPECT_TRUE(SameBits(fit.lambda, 0.001 * 10 * 10));
  EXPECT_TRUE(SameBits(fit.chiSquare, startChi));
}

TEST(LevenbergMarquardtStep, ConvergesAndFinalCallGivesTheInverseCurvature) {
  QuadraticFit fit({0, 0, 0});
  for (int it = 0; it < 30; ++it)
    fit.Step();
  EXPECT_TRUE(Near(fit.params[0], 1, 1e-9));
  EXPECT_TRUE(Near(fit.params[1], 2, 1e-9));
  EXPECT_TRUE(Near(fit.params[2], 3, 1e-9));

  // Parameters and chi-square are saved before the final call, which must not move them.
  const double params[] = {fit.params[0], fit.params[1], fit.params[2]};
  const double chi = fit.chiSquare;
  ZELMat<double> inverse(3, 3);
  ZELMat<double> rhs(3, 1);
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k)
      inverse[j][k] = fit.curvature[j][k];
    // Only the inverse is wanted. The right-hand side has no influence on it, so zeros will do.
    rhs[j][0] = 0;
  }
  ZEL::gaussj(inverse, rhs);

  // Lambda 0 makes the next call the final one: it takes no step and leaves the inverse of the
  // undamped curvature in covariance.
  fit.lambda = 0;
  fit.Step();
  EXPECT_EQ(fit.lambda, 0);
  EXPECT_TRUE(SameBits(fit.chiSquare, chi));
  for (int l = 0; l < 3; ++l)
    EXPECT_TRUE(SameBits(fit.params[l], params[l]));
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(SameBits(fit.covariance[j][k], inverse[j][k])) << j << "," << k;
      double product = 0;
      // Multiplying the two matrices back to the identity checks the inverse without relying on
      // gaussj, and also shows that the final call leaves the curvature matrix usable.
      for (int l = 0; l < 3; ++l)
        product += fit.covariance[j][l] * fit.curvature[l][k];
      EXPECT_TRUE(Near(product, j == k ? 1 : 0, 1e-9)) << j << "," << k;
    }
  }
}

TEST(LevenbergMarquardtStep, FixedParameterKeepsItsValueAndGetsZeroCovariance) {
  // Parameter 1 is held at its true value 2, so the two free parameters can still reach 1 and 3
  // exactly.
  QuadraticFit fit({0, 2, 0}, {true, false, true});
  for (int it = 0; it < 30; ++it)
    fit.Step();
  EXPECT_EQ(fit.workspace.freeCount, 2);
  EXPECT_TRUE(SameBits(fit.params[1], 2));
  EXPECT_TRUE(Near(fit.params[0], 1, 1e-9));
  EXPECT_TRUE(Near(fit.params[2], 3, 1e-9));

  // The packed 2 x 2 curvature of parameters 0 and 2, and its inverse.
  ZELMat<double> packed(3, 3);
  ZELVec<double> gradient(3);
  double chi = 0;
  AccumulateCurvature(fit.x, fit.y, fit.sigma, fit.params, fit.mask, packed, gradient, chi,
                      &Quadratic);
  // Sized 2 x 2 because the two-argument gaussj works on the whole matrix, and the packed block
  // fills only the corner of the 3 x 3 storage.
  ZELMat<double> inverse(2, 2);
  ZELMat<double> rhs(2, 1);
  for (int j = 0; j < 2; ++j) {
    for (int k = 0; k < 2; ++k)
      inverse[j][k] = packed[j][k];
    rhs[j][0] = 0;
  }
  ZEL::gaussj(inverse, rhs);

  fit.lambda = 0;
  fit.Step();
  // Maps a packed index to its parameter: 0 stays 0, and 1 becomes 2. The final call has spread
  // both covariance and curvature this way.
  const int spread[] = {0, 2};
  for (int j = 0; j < 2; ++j) {
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(SameBits(fit.covariance[spread[j]][spread[k]], inverse[j][k]));
      EXPECT_TRUE(SameBits(fit.curvature[spread[j]][spread[k]], packed[j][k]));
    }
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(SameBits(fit.covariance[1][i], 0)) << i;
    EXPECT_TRUE(SameBits(fit.covariance[i][1], 0)) << i;
    EXPECT_TRUE(SameBits(fit.curvature[1][i], 0)) << i;
    EXPECT_TRUE(SameBits(fit.curvature[i][1], 0)) << i;
  }
}

TEST(ExpandCovariance, SpreadsThePackedBlock) {
  // Free parameters 1 and 3 of 4: packed (j, k) goes to (free[j], free[k]).
  ZELMat<double> m(4, 4);
  for (int i = 0; i < 16; ++i)
    m.data()[i] = 100 + i;  // the block outside 2 x 2 holds stale values
  Fill(m, {{1, 2, 103, 104}, {3, 4, 107, 108}, {109, 110, 111, 112}, {113, 114, 115, 116}});
  ZELVec<bool> mask(4);
  mask[0] = false;
  mask[1] = true;
  mask[2] = false;
  mask[3] = true;
  // The count 2 must equal the number of true entries in the mask.
  ExpandCovariance(m, mask, 2);
  // For example the packed entry (1, 0), which is 3, moves to (3, 1), the row and column of the
  // second and first free parameters. Rows and columns of fixed parameters become zero.
  const double expected[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 2}, {0, 0, 0, 0}, {0, 3, 0, 4}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(m[i][j], expected[i][j]) << i << "," << j;
}

// A mask that does not fit freeCount or the matrix would spread the block outside the matrix:
// rejected before any write.
TEST(ExpandCovariance, MismatchedCountIsRejectedUntouched) {
  struct Case {
    int rows, cols, freeCount;
    std::vector<bool> mask;
  };
  const Case cases[] = {
      {4, 4, 2, {true, true, true, false}},  // a parameter freed after the count
      {4, 4, 5, {true, true, true, true}},   // freeCount beyond M
      {4, 4, -1, {false, false, false, false}},
      {3, 4, 2, {true, false, true, false}},  // matrix smaller than M x M
  };
  for (const Case& c : cases) {
    ZELMat<double> m(c.rows, c.cols);
    // Distinct values make a write to any element show up in the comparison after the exception.
    for (int i = 0; i < c.rows * c.cols; ++i)
      m.data()[i] = 100 + i;
    ZELVec<bool> mask(static_cast<int>(c.mask.size()));
    for (int i = 0; i < mask.size(); ++i)
      mask[i] = c.mask[static_cast<std::size_t>(i)];
    EXPECT_THROW(ExpandCovariance(m, mask, c.freeCount), std::out_of_range) << c.freeCount;
    for (int i = 0; i < c.rows * c.cols; ++i)
      EXPECT_EQ(m.data()[i], 100 + i) << i;
  }
}

TEST(LevenbergMarquardtStep, ParameterWithoutInfluenceIsSingular) {
  // The last row and column of the curvature are exactly zero, so the elimination runs out of
  // pivots while solving for the very first step.
  QuadraticFit fit({0, 0, 0});
  try {
    fit.Step(&QuadraticWithoutA2);
    ADD_FAILURE() << "no exception";
  } catch (const ExcZel& e) {
    EXPECT_EQ(e.GetMessage(), "gaussj: Singular Matrix");
  }
}

TEST(LevenbergMarquardtStep, NoFreeParameterIsRejected) {
  QuadraticFit fit({0, 0, 0}, {false, false, false});
  // The three values stand for the initialising, ordinary and final call. Each must be refused
  // before lambda or the parameters change, so the same fit can be used again in the next round.
  for (double lambda : {-1.0, 0.001, 0.0}) {
    fit.lambda = lambda;
    try {
      fit.Step();
      ADD_FAILURE() << "no exception for lambda " << lambda;
    } catch (const ExcZel& e) {
      EXPECT_EQ(e.GetMessage(), "LevenbergMarquardtStep: no free parameter");
    }
    EXPECT_EQ(fit.lambda, lambda);
    for (int l = 0; l < 3; ++l)
      EXPECT_EQ(fit.params[l], 0);
  }
}

TEST(LevenbergMarquardtStep, ModelExceptionLeavesTheAcceptedState) {
  // Data y = 100 pulls a0 far above 10: the trial point makes the model throw.
  QuadraticFit fit({0, 0, 0});
  // The flat data is fitted best by a0 = 100 with a1 = a2 = 0, and the small first lambda barely
  // shortens the step towards it.
  for (int i = 0; i < QuadraticFit::N; ++i)
    fit.y[i] = 100;
  try {
    fit.Step(&QuadraticBounded);
    ADD_FAILURE() << "no exception";
  } catch (const ExcZel& e) {
    EXPECT_EQ(e.GetMessage(), "a0 out of range");
  }
  for (int l = 0; l < 3; ++l)
    EXPECT_EQ(fit.params[l], 0);
  // The start point was already evaluated when the trial threw: six residuals of 100 at sigma 0.5
  // give 6 * 10000 / 0.25 = 240000.
  EXPECT_EQ(fit.workspace.previousChiSquare, 6 * 100 * 100 / 0.25);
}

TEST(Gaussj, WorkedSystem) {
  ZELMat<double> a(2, 2);
  ZELMat<double> b(2, 1);
  Fill(a, {{2, 1}, {1, 3}});
  Fill(b, {{1}, {2}});
  // The call overwrites a with its inverse and b with the solution. The determinant is 5, so the
  // inverse is {{3, -1}, {-1, 2}} / 5, and the first unknown is 0.6 * 1 - 0.2 * 2 = 0.2.
  ZEL::gaussj(a, b);
  EXPECT_TRUE(Near(a[0][0], 0.6, 2e-16));
  EXPECT_TRUE(Near(a[0][1], -0.2, 2e-16));
  EXPECT_TRUE(Near(a[1][0], -0.2, 2e-16));
  EXPECT_TRUE(Near(a[1][1], 0.4, 2e-16));
  EXPECT_TRUE(Near(b[0][0], 0.2, 2e-16));
  EXPECT_TRUE(Near(b[1][0], 0.6, 2e-16));
}

TEST(Gaussj, PermutationsNeedingPivots) {
  // The inverse of a permutation matrix is its transpose, exactly; so is the solution.
  ZELMat<double> a(3, 3);
  ZELMat<double> b(3, 2);
  // The zero diagonal means that elimination without pivoting would divide by zero at once. For
  // the first right-hand side the rows read x1 = 1, x2 = 2 and x0 = 3, which gives the solution
  // (3, 1, 2).
  Fill(a, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
  Fill(b, {{1, 4}, {2, 5}, {3, 6}});
  ZEL::gaussj(a, b);
  const double inverse[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  const double solution[3][2] = {{3, 6}, {1, 4}, {2, 5}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(a[i][j], inverse[i][j]) << i << "," << j;
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(b[i][j], solution[i][j]) << i << "," << j;
  }
}

TEST(Gaussj, ReconstructsAndScratchFormAgrees) {
  const std::vector<std::vector<double>> A = {{4, -2, 1, 0.5, 3},
                                              {-2, 7, 0.25, 1, -1},
                                              {1, 0.25, 5, -3, 2},
                                              {0.5, 1, -3, 9, 0.75},
                                              {3, -1, 2, 0.75, 8}};
  const std::vector<std::vector<double>> B = {{1, -1}, {2, 0}, {3, 1}, {4, 2}, {5, 3}};
  // The solve overwrites its arguments, so A and B stay apart as the originals that the results
  // are multiplied back with.
  ZELMat<double> a(5, 5);
  ZELMat<double> b(5, 2);
  Fill(a, A);
  Fill(b, B);
  ZEL::gaussj(a, b);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      double identity = 0;
      for (int l = 0; l < 5; ++l)
        identity += A[static_cast<std::size_t>(i)][static_cast<std::size_t>(l)] * a[l][j];
      EXPECT_TRUE(Near(identity, i == j ? 1 : 0, 1e-14)) << i << "," << j;
    }
    for (int j = 0; j < 2; ++j) {
      double rhs = 0;
      for (int l = 0; l < 5; ++l)
        rhs += A[static_cast<std::size_t>(i)][static_cast<std::size_t>(l)] * b[l][j];
      EXPECT_TRUE(Near(rhs, B[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], 1e-13));
    }
  }

  // The same system in the upper-left block of larger storage, with caller scratch: the same
  // bits, and nothing outside the block touched.
  ZELMat<double> big(7, 7);
  ZELMat<double> bigB(7, 2);
  // Each element outside the block gets a value that encodes its position: big[5][0] holds 1000 +
  // 7 * 5 = 1035, and bigB[5][1] holds 2000 + 2 * 5 + 1 = 2011.
  for (int i = 0; i < 49; ++i)
    big.data()[i] = 1000 + i;
  for (int i = 0; i < 14; ++i)
    bigB.data()[i] = 2000 + i;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j)
      big[i][j] = A[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    for (int j = 0; j < 2; ++j)
      bigB[i][j] = B[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  }
  // The scratch vectors match the storage size 7, although the system solved has only 5 unknowns.
  ZELVec<int> columns(7), rows(7), uses(7);
  ZEL::gaussj(big, bigB, 5, columns, rows, uses);
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      if (i < 5 && j < 5) {
        EXPECT_TRUE(SameBits(big[i][j], a[i][j]));
      } else {
        EXPECT_EQ(big[i][j], 1000 + 7 * i + j);
      }
    }
    for (int j = 0; j < 2; ++j) {
      if (i < 5) {
        EXPECT_TRUE(SameBits(bigB[i][j], b[i][j]));
      } else {
        EXPECT_EQ(bigB[i][j], 2000 + 2 * i + j);
      }
    }
  }
}

TEST(Gaussj, ExactlyZeroPivotIsSingular) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> a;
  };
  // These cases reach zero without rounding. A zero row or column stays zero under row operations,
  // and the equal rows cancel exactly because the factor between them is 1, or 0.5 after scaling
  // by the pivot 2.
  const Case cases[] = {
      {"zero row", {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}},
      {"zero column", {{1, 0, 3}, {2, 0, 5}, {4, 0, 6}}},
      {"equal rows", {{1, 2, 0}, {1, 2, 0}, {0, 0, 1}}},
      {"zero matrix", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZELMat<double> a(3, 3);
    ZELMat<double> b(3, 1);
    Fill(a, c.a);
    Fill(b, {{1}, {1}, {1}});
    try {
      ZEL::gaussj(a, b);
      ADD_FAILURE() << "no exception";
    } catch (const ExcZel& e) {
      EXPECT_EQ(e.GetMessage(), "gaussj: Singular Matrix");
    }
  }
}

TEST(Gaussj, NaNMatrixRunsThroughWithoutPivotCandidates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ZELMat<double> a(3, 3);
  ZELMat<double> b(3, 1);
  for (int i = 0; i < 9; ++i)
    a.data()[i] = nan;
  Fill(b, {{1}, {2}, {3}});
  // Comparisons with NaN are false, so no element qualifies as a pivot and the test for a zero
  // pivot does not fire either. The elimination therefore finishes and passes the NaNs on to the
  // solution.
  EXPECT_NO_THROW(ZEL::gaussj(a, b));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(std::isnan(b[i][0]));
}

}  // namespace
