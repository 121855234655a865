/*
 * Checks BoltzmannModel and LogisticModel through one function pointer type, so the same loops can
 * drive both models with a point x, four parameters, a value and four derivatives. The tests
 * compare the results with worked numbers and central differences, then look at range errors, NaN
 * input and arrays of the wrong length. Where a call is expected to write nothing, the outputs are
 * filled with a sentinel first and compared with it afterwards. Tables of cases carry the numbers,
 * and the loops below them build fresh arrays for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/near.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/fit/model_functions.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Finite and far from the values expected in the tables, so an output that still holds it was not
// written.
constexpr double kSentinel = -12345.0;

// The loop length comes from v, so values needs at least v.size() elements.
void Fill(ZELVec<double>& v, const std::vector<double>& values) {
  for (int i = 0; i < v.size(); ++i)
    v[i] = values[static_cast<std::size_t>(i)];
}

void FillSentinel(ZELVec<double>& v) {
  for (int i = 0; i < v.size(); ++i)
    v[i] = kSentinel;
}

struct ValueCase {
  const char* name;
  ModelFunction model;
  double x;
  std::vector<double> a;
  double y;
  std::vector<double> derivs;
  bool exact;  // every value is exactly representable and exactly computed
};

// Worked values: Boltzmann [A1, A2, X0, dx], logistic [A1, A2, X0, p]. Inexact values are
// closed forms: 1/(1 + e^-1) and its complement, e^-1/(1 + e^-1)^2, and ln 2 * 4/25.
TEST(ModelFunctions, WorkedValuesAndDerivatives) {
  // For Boltzmann at x = 1, t = (1 - 0) / 1 = 1 and y = 1/(1 + e^-1) = 0.731, which is also the A2
  // derivative; the A1 derivative is the complement. For the logistic at x = 4, (4/2)^2 = 4 and y
  // = 1 - 1/5 = 0.8, with the X0 derivative -(2/2) * 4/25 = -0.16.
  const ValueCase cases[] = {
      {"boltzmann centre", &BoltzmannModel, 0, {0, 1, 0, 1}, 0.5, {0.5, 0.5, -0.25, -0.0}, true},
      {"boltzmann x=1",
       &BoltzmannModel,
       1,
       {0, 1, 0, 1},
       0.7310585786300049,
       {0.2689414213699951, 0.7310585786300049, -0.19661193324148188, -0.19661193324148188},
       false},
      {"logistic centre", &LogisticModel, 2, {0, 1, 2, 2}, 0.5, {0.5, 0.5, -0.25, 0.0}, true},
      {"logistic x=4",
       &LogisticModel,
       4,
       {0, 1, 2, 2},
       0.8,
       {0.2, 0.8, -0.16, 0.11090354888959125},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZELVec<double> a(4);
    Fill(a, c.a);
    ZELVec<double> d(4);
    FillSentinel(d);
    double y = kSentinel;
    c.model(c.x, a, y, d);
    // The value gets no tolerance even in the inexact rows; only the derivatives do.
    EXPECT_TRUE(SameBits(y, c.y));
    for (int k = 0; k < 4; ++k) {
      const double expected = c.derivs[static_cast<std::size_t>(k)];
      if (c.exact) {
        EXPECT_TRUE(SameBits(d[k], expected)) << "derivative " << k;
      } else {
        EXPECT_TRUE(Near(d[k], expected, 4e-16)) << "derivative " << k;
      }
    }
  }
}

// The derivatives are the partial derivatives of the value: compare with central differences.
TEST(ModelFunctions, DerivativesMatchDifferenceQuotients) {
  struct Case {
    ModelFunction model;
    double x;
    std::vector<double> a;
  };
  const Case cases[] = {
      {&BoltzmannModel, 3.7, {0.5, 4.2, 2.9, 1.3}},
      {&BoltzmannModel, -1.0, {2.0, -1.0, 0.4, -0.8}},
      {&LogisticModel, 3.7, {0.5, 4.2, 2.9, 1.3}},
      {&LogisticModel, 0.6, {3.0, 1.0, 1.5, -2.5}},
  };
  for (const auto& c : cases) {
    ZELVec<double> a(4);
    Fill(a, c.a);
    ZELVec<double> d(4);
    double y = 0;
    c.model(c.x, a, y, d);
    for (int k = 0; k < 4; ++k) {
      // The step grows with the parameter: 4.2e-6 for 4.2, but 1e-6 for 0.5, so it does not shrink
      // towards zero for small parameters.
      const double h = 1e-6 * std::fmax(1.0, std::fabs(a[k]));
      // Takes the derivatives of the two shifted calls, so d keeps those of the unshifted point.
      ZELVec<double> scratch(4);
      double up = 0;
      double down = 0;
      const double saved = a[k];
      a[k] = saved + h;
      c.model(c.x, a, up, scratch);
      a[k] = saved - h;
      c.model(c.x, a, down, scratch);
      // Restored from the copy, because adding and subtracting h may round and would shift the
      // point for the next k.
      a[k] = saved;
      EXPECT_TRUE(Near(d[k], (up - down) / (2 * h), 1e-7)) << "x " << c.x << " derivative " << k;
    }
  }
}

struct RangeCase {
  const char* name;
  ModelFunction model;
  double x;
  std::vector<double> a;
  const char* message;  // nullptr: passes the checks
};

TEST(ModelFunctions, RangeChecksThrowBeforeWriting) {
  // The next double after 185, which shows that 185 itself is still accepted.
  const double justAbove185 = std::nextafter(185.0, kInf);
  // Boltzmann rows are chosen by t = (x - X0) / dx: dx = 0.005 gives 1 / 0.005 = 200, and dx = 0
  // gives plus or minus infinity depending on the side of X0. The limits differ by sign, as t =
  // 185 passes and t = -185 does not. Logistic rows turn on p and on the sign of x / X0: two
  // negatives give a positive ratio and pass.
  const RangeCase cases[] = {
      {"t = 185", &BoltzmannModel, 185, {0, 1, 0, 1}, nullptr},
      {"t just above 185",
       &BoltzmannModel,
       justAbove185,
       {0, 1, 0, 1},
       "Exponent of fit out of range"},
      {"t = -184.2 passes", &BoltzmannModel, -184.2, {0, 1, 0, 1}, nullptr},
      {"t = -185", &BoltzmannModel, -185, {0, 1, 0, 1}, "Fit out of range"},
      {"t above 185 through dx",
       &BoltzmannModel,
       1,
       {0, 1, 0, 0.005},
       "Exponent of fit out of range"},
      {"dx = 0 above X0", &BoltzmannModel, 1, {0, 1, 0, 0}, "Exponent of fit out of range"},
      {"dx = 0 below X0", &BoltzmannModel, -1, {0, 1, 0, 0}, "Fit out of range"},
      {"X0 = 0", &LogisticModel, 1, {0, 1, 0, 2}, "Parameter X0 is 0"},
      {"X0 = -0", &LogisticModel, 1, {0, 1, -0.0, 2}, "Parameter X0 is 0"},
      {"X0 = 0 is tested before p", &LogisticModel, 1, {0, 1, 0, 500}, "Parameter X0 is 0"},
      {"p = 180", &LogisticModel, 1.5, {0, 1, 2, 180}, nullptr},
      {"p = 180.5", &LogisticModel, 1.5, {0, 1, 2, 180.5}, "Exponent of fit out of positive range"},
      {"p = -180", &LogisticModel, 1.5, {0, 1, 2, -180}, nullptr},
      {"p = -180.5",
       &LogisticModel,
       1.5,
       {0, 1, 2, -180.5},
       "Exponent of fit out of negative range"},
      {"p tested before x",
       &LogisticModel,
       0,
       {0, 1, 2, 181},
       "Exponent of fit out of positive range"},
      {"x = 0", &LogisticModel, 0, {0, 1, 2, 2}, "Invalid argument for pow function"},
      {"x < 0 < X0", &LogisticModel, -1, {0, 1, 2, 2}, "Invalid argument for pow function"},
      {"X0 < 0 < x", &LogisticModel, 1, {0, 1, -2, 2}, "Invalid argument for pow function"},
      {"x and X0 negative", &LogisticModel, -1, {0, 1, -2, 2}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZELVec<double> a(4);
    Fill(a, c.a);
    ZELVec<double> d(4);
    FillSentinel(d);
    double y = kSentinel;
    if (c.message == nullptr) {
      EXPECT_NO_THROW(c.model(c.x, a, y, d));
      EXPECT_TRUE(std::isfinite(y));
      continue;
    }
    try {
      c.model(c.x, a, y, d);
      // Reached only when the model returned normally, which is a failure for a row with a
      // message.
      ADD_FAILURE() << "no exception";
    } catch (const ExcZel& e) {
      EXPECT_EQ(e.GetMessage(), c.message);
      EXPECT_EQ(e.GetCode(), 0);
    }
    // The sentinel has to survive the throw in y and in d, so a caller's outputs are unchanged
    // after an error.
    EXPECT_TRUE(SameBits(y, kSentinel));
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(SameBits(d[k], kSentinel));
  }
}

// Ordered comparisons with NaN are false, so NaN does not trip a limit; the tests expect it to
// come out as a NaN value instead of an exception.
TEST(ModelFunctions, NaNPassesTheChecks) {
  for (ModelFunction model : {&BoltzmannModel, &LogisticModel}) {
    ZELVec<double> a(4);
    Fill(a, {0, 1, 2, 2});
    ZELVec<double> d(4);
    double y = 0;
    EXPECT_NO_THROW(model(kNaN, a, y, d));
    EXPECT_TRUE(std::isnan(y));
    a[3] = kNaN;
    EXPECT_NO_THROW(model(3, a, y, d));
    EXPECT_TRUE(std::isnan(y));
  }
  // dx = 0 at x = X0: t = 0/0 passes every check.
  ZELVec<double> a(4);
  Fill(a, {0, 1, 0, 0});
  ZELVec<double> d(4);
  double y = 0;
  EXPECT_NO_THROW(BoltzmannModel(0, a, y, d));
  EXPECT_TRUE(std::isnan(y));
}

TEST(ModelFunctions, WrongSizesWriteNothing) {
  struct Case {
    int params;
    int derivs;
  };
  // At least one of the two lengths differs from 4 in each row, including {3, 3} and {5, 5}, where
  // they agree with each other.
  const Case cases[] = {{3, 3}, {5, 5}, {4, 3}, {4, 5}, {3, 4}};
  for (ModelFunction model : {&BoltzmannModel, &LogisticModel}) {
    for (const auto& c : cases) {
      ZELVec<double> a(c.params);
      for (int i = 0; i < c.params; ++i)
        a[i] = i + 1.0;
      ZELVec<double> d(c.derivs);
      FillSentinel(d);
      double y = kSentinel;
      // The parameters would otherwise throw: X0 = 0 and t > 185.
      if (c.params > 2) a[2] = 0;
      // With a[2] = 0 and a[3] = 4, t would be 1000 / 4 = 250, beyond the limit of 185. No
      // exception therefore means that the sizes are looked at before the ranges.
      EXPECT_NO_THROW(model(1000, a, y, d));
      EXPECT_TRUE(SameBits(y, kSentinel));
      for (int k = 0; k < c.derivs; ++k)
        EXPECT_TRUE(SameBits(d[k], kSentinel));
    }
  }
}

}  // namespace
