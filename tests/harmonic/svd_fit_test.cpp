#include "zel/harmonic/svd_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/near.hpp"
#include "zel/harmonic/basis_functions.hpp"

namespace {

void Fill(ZELVec<double>& v, const std::vector<double>& values) {
  for (int i = 0; i < v.size(); ++i)
    v[i] = values[static_cast<std::size_t>(i)];
}

/// One harmonic fit of (x, y) with every sigma equal to `sigma`.
struct TrigFit {
  TrigFit(const std::vector<double>& xs, const std::vector<double>& ys, double sigma, double period)
      : n(static_cast<int>(xs.size())),
        x(n),
        y(n),
        sig(n),
        a(3),
        u(n, 3),
        v(3, 3),
        w(3),
        cvm(3, 3) {
    Fill(x, xs);
    Fill(y, ys);
    for (int i = 0; i < n; ++i)
      sig[i] = sigma;
    SimpleTrigonometricBasisFunctions trig(period);
    ZEL::TSpecifiedBasisFunctions<SimpleTrigonometricBasisFunctions> funcs(
        &trig, &SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion);
    ZEL::svdfit(x, y, sig, a, u, v, w, chisq, funcs);
    ZEL::svdvar(v, w, cvm);
  }
  int n;
  ZELVec<double> x, y, sig, a;
  ZELMat<double> u, v;
  ZELVec<double> w;
  ZELMat<double> cvm;
  double chisq = -1;
};

TEST(TrigonometricBasis, ConstantSineCosine) {
  SimpleTrigonometricBasisFunctions trig(4);
  EXPECT_EQ(trig.FunctionCount, 3);
  ZELVec<double> f(3);
  trig.GenerateTrigonometricExpansion(0, f);
  EXPECT_TRUE(zel_test::SameBits(f[0], 1));
  EXPECT_TRUE(zel_test::SameBits(f[1], 0));
  EXPECT_TRUE(zel_test::SameBits(f[2], 1));
  // (1 * 2pi) / 4 is the double nearest pi/2: its cosine is a residue, not 0.
  trig.GenerateTrigonometricExpansion(1, f);
  EXPECT_TRUE(zel_test::SameBits(f[0], 1));
  EXPECT_TRUE(zel_test::SameBits(f[1], 1));
  EXPECT_TRUE(zel_test::SameBits(f[2], 6.123233995736766e-17));
  // The argument is (X * 2pi) / P; X * (2pi / P) would give -0.86602540378443782 here.
  SimpleTrigonometricBasisFunctions three(3);
  three.GenerateTrigonometricExpansion(5, f);
  EXPECT_TRUE(zel_test::SameBits(f[1], -0.86602540378443871));
}

// The generator may take sine and cosine in one call; the values must be those of separate
// std::sin and std::cos calls, which the opaque pointers keep from being merged.
TEST(TrigonometricBasis, EqualsSeparateSineAndCosine) {
  double (*const volatile sine)(double) = std::sin;
  double (*const volatile cosine)(double) = std::cos;
  std::mt19937_64 gen(31);
  ZELVec<double> f(3);
  for (const double period : {2.0, 3.0, 50.0, 7.3, 1e-7, 1e9})
    for (int i = 0; i < 40000; ++i) {
      // Integers, then magnitudes from 2^-60 to 2^80 with random mantissas and signs.
      const double mantissa = static_cast<double>(gen() >> 11) * 0x1p-53 + 0.5;
      const double x = i < 10000 ? i : std::ldexp(gen() % 2 ? mantissa : -mantissa, i % 141 - 60);
      SimpleTrigonometricBasisFunctions trig(period);
      trig.GenerateTrigonometricExpansion(x, f);
      const double arg = x * 6.283185307179586 / period;
      ASSERT_TRUE(zel_test::SameBits(f[1], sine(arg))) << x << " / " << period;
      ASSERT_TRUE(zel_test::SameBits(f[2], cosine(arg))) << x << " / " << period;
    }
}

TEST(Svdfit, QuarterPeriodSamples) {
  const TrigFit fit({0, 1, 2, 3}, {1, 2, 1, 0}, 1, 4);
  EXPECT_TRUE(zel_test::Near(fit.a[0], 1, 1e-15));
  EXPECT_TRUE(zel_test::Near(fit.a[1], 1, 1e-15));
  EXPECT_TRUE(zel_test::Near(fit.a[2], 0, 1e-15));
  EXPECT_LT(fit.chisq, 1e-29);
  EXPECT_GE(fit.chisq, 0);
  // Unsorted: the constant column has the largest value and comes first.
  EXPECT_TRUE(zel_test::Near(fit.w[0], 2, 1e-15));
  EXPECT_TRUE(zel_test::Near(fit.w[1], std::sqrt(2.0), 1e-15));
  EXPECT_TRUE(zel_test::Near(fit.w[2], std::sqrt(2.0), 1e-15));
  const double expected[3][3] = {{0.25, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_TRUE(zel_test::Near(fit.cvm[i][j], expected[i][j], 1e-15)) << i << ", " << j;
      EXPECT_TRUE(zel_test::SameBits(fit.cvm[i][j], fit.cvm[j][i])) << i << ", " << j;
    }
}

TEST(Svdfit, ScalingSigmaScalesSingularValuesOnly) {
  const TrigFit one({0, 1, 2, 3}, {1, 2, 1, 0}, 1, 4);
  const TrigFit two({0, 1, 2, 3}, {1, 2, 1, 0}, 2, 4);
  for (int j = 0; j < 3; ++j) {
    EXPECT_TRUE(zel_test::Near(two.a[j], one.a[j], 1e-15)) << j;
    EXPECT_TRUE(zel_test::Near(two.w[j], one.w[j] / 2, 1e-15)) << j;
    // Covariance in units of sigma^2: four times as large.
    EXPECT_TRUE(zel_test::Near(two.cvm[j][j], one.cvm[j][j] * 4, 1e-14)) << j;
  }
}

TEST(Svdfit, VanishingSineColumnIsDiscarded) {
  // Integer abscissae at period 2: the sine column is rounding residue, its singular value is
  // set to exactly 0 and the sine coefficient stays residue-sized instead of exploding.
  const TrigFit fit({0, 1, 2, 3, 4, 5}, {1, 3, 1, 3, 1, 3}, 1, 2);
  EXPECT_TRUE(zel_test::Near(fit.a[0], 2, 1e-14));
  EXPECT_LT(std::fabs(fit.a[1]), 1e-14);
  EXPECT_TRUE(zel_test::Near(fit.a[2], -1, 1e-14));
  int zeros = 0;
  for (int j = 0; j < 3; ++j)
    zeros += fit.w[j] == 0.0 ? 1 : 0;
  EXPECT_EQ(zeros, 1);
  EXPECT_LT(fit.chisq, 1e-26);
  // The removed direction adds nothing to the covariance: the sine variance stays finite.
  EXPECT_TRUE(std::isfinite(fit.cvm[1][1]));
  EXPECT_LT(fit.cvm[1][1], 1.0);
}

/// Two basis functions that make the design matrix diag(1, t): the singular values are exactly
/// 1 and t, so t can be put right at the discard threshold 1e-13 * wmax.
class DiagonalBasis {
 public:
  explicit DiagonalBasis(double t) : t_(t) {}
  void Generate(double x, ZELVec<double>& f) {
    f[0] = x == 0 ? 1.0 : 0.0;
    f[1] = x == 0 ? 0.0 : t_;
  }

 private:
  double t_;
};

TEST(Svdfit, ThresholdKeepsValueEqualToIt) {
  struct Case {
    double t;
    bool kept;
  };
  const Case cases[] = {{1.0e-13, true}, {std::nextafter(1.0e-13, 0.0), false}};
  for (const Case& c : cases) {
    ZELVec<double> x(2), y(2), sig(2), a(2), w(2);
    ZELMat<double> u(2, 2), v(2, 2);
    Fill(x, {0, 1});
    Fill(y, {3, 5});
    Fill(sig, {1, 1});
    DiagonalBasis basis(c.t);
    ZEL::TSpecifiedBasisFunctions<DiagonalBasis> funcs(&basis, &DiagonalBasis::Generate);
    double chisq = -1;
    ZEL::svdfit(x, y, sig, a, u, v, w, chisq, funcs);
    EXPECT_TRUE(zel_test::SameBits(w[0], 1)) << c.t;
    EXPECT_TRUE(zel_test::Near(a[0], 3, 1e-15)) << c.t;
    if (c.kept) {
      EXPECT_TRUE(zel_test::SameBits(w[1], c.t));
      EXPECT_TRUE(zel_test::Near(a[1], 5 / c.t, 1e-15));
      EXPECT_LT(chisq, 1e-20);
    } else {
      EXPECT_TRUE(zel_test::SameBits(w[1], 0));
      EXPECT_TRUE(zel_test::SameBits(a[1], 0));
      EXPECT_TRUE(zel_test::Near(chisq, 25, 1e-15));  // the second point is left unexplained
    }
  }
}

TEST(Svdvar, ZeroSingularValueContributesNothing) {
  ZELMat<double> v(2, 2);
  v[0][0] = 1;
  v[0][1] = 0;
  v[1][0] = 0;
  v[1][1] = 1;
  ZELVec<double> w(2);
  w[0] = 2;
  w[1] = 0;
  ZELMat<double> c(2, 2);
  ZEL::svdvar(v, w, c);
  EXPECT_TRUE(zel_test::SameBits(c[0][0], 0.25));
  EXPECT_TRUE(zel_test::SameBits(c[0][1], 0));
  EXPECT_TRUE(zel_test::SameBits(c[1][0], 0));
  EXPECT_TRUE(zel_test::SameBits(c[1][1], 0));
}

}  // namespace

// The trigonometric generator writes three values: a shorter basis vector, as svdfit makes for
// fewer than three coefficients, is refused before anything is written.
TEST(TrigonometricBasis, FewerThanThreeCoefficientsAreRefused) {
  SimpleTrigonometricBasisFunctions trig(4);
  ZELVec<double> f(2);
  f[0] = 7;
  f[1] = 7;
  EXPECT_THROW(trig.GenerateTrigonometricExpansion(1, f), std::out_of_range);
  EXPECT_EQ(f[0], 7);
  EXPECT_EQ(f[1], 7);

  const int n = 5;
  ZELVec<double> x(n), y(n), sig(n), a(2), w(2);
  ZELMat<double> u(n, 2), v(2, 2);
  for (int i = 0; i < n; ++i) {
    x[i] = i;
    y[i] = i % 2;
    sig[i] = 1;
  }
  double chisq = 0;
  ZEL::TSpecifiedBasisFunctions<SimpleTrigonometricBasisFunctions> funcs(
      &trig, &SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion);
  EXPECT_THROW(ZEL::svdfit(x, y, sig, a, u, v, w, chisq, funcs), std::out_of_range);
}
