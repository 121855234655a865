// savgol_filter and savgol_coeffs against exact rational arithmetic
// (tests/signal/reference/exact_savgol.txt, where SciPy itself loses accuracy at large windows),
// polynomial reproduction, and the refusal of fits that cannot be trusted.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference_data.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/savgol_filter.hpp"

namespace {

using zel::signal::SavgolMode;

SavgolMode Mode(const std::string& s) {
  if (s == "mirror") return SavgolMode::mirror;
  if (s == "constant") return SavgolMode::constant;
  if (s == "nearest") return SavgolMode::nearest;
  if (s == "wrap") return SavgolMode::wrap;
  return SavgolMode::interp;
}

TEST(SavgolAgainstExact, EveryModeWindowAndDerivativeAgreesToTheInputScale) {
  zel_signal_test::Tokens t("exact_savgol.txt");
  std::string word;
  int filters = 0;
  double worstFilter = 0;
  double worstCoeffs = 0;
  while (t.Next(word)) {
    if (word == "savgol") {
      const int L = static_cast<int>(t.Count());
      const int m = static_cast<int>(t.Count());
      const int deriv = static_cast<int>(t.Count());
      const std::string mode = t.Word();
      const double cval = t.Number();
      const std::size_t n = t.Count();
      const auto x = t.Numbers(n);
      const auto expected = t.Numbers(n);
      SCOPED_TRACE("window " + std::to_string(L) + " order " + std::to_string(m) + " deriv " +
                   std::to_string(deriv) + " " + mode);
      const auto y = zel::signal::savgol_filter(x, L, m, deriv, 1.0, Mode(mode), cval);
      double scale = 0;
      for (const double v : x)
        scale = std::max(scale, std::abs(v));
      ASSERT_EQ(y.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        const double d = std::abs(y[i] - expected[i]) / scale;
        worstFilter = std::max(worstFilter, d);
        ASSERT_LE(d, 1e-12) << "at " << i;
      }
      ++filters;
    } else {
      ASSERT_EQ(word, "coeffs");
      const int L = static_cast<int>(t.Count());
      const int m = static_cast<int>(t.Count());
      const int deriv = static_cast<int>(t.Count());
      const double pos = t.Number();
      const auto expected = t.Numbers(static_cast<std::size_t>(L));
      const auto c = zel::signal::savgol_coeffs(L, m, deriv, 1.0, pos, true);
      const auto d = zel_signal_test::Compare(c, expected);
      worstCoeffs = std::max(worstCoeffs, d.relative);
      EXPECT_LE(d.relative, 1e-12) << "window " << L << " order " << m << " pos " << pos;
    }
  }
  EXPECT_GT(filters, 40);
  std::cout << "largest difference from exact: filter " << worstFilter
            << " of the input scale, weights " << worstCoeffs << " of the largest weight\n";
}

// An odd window reproduces every polynomial of degree <= polyorder and its derivatives, in the
// interior and (interp) at the edges. (An even window evaluates its fit half a sample after the
// window's middle sample; the exact table covers it.)
TEST(SavgolProperties, PolynomialsAndTheirDerivativesAreReproduced) {
  const std::vector<double> coef = {0.3, -1.2, 0.05, 0.004};  // cubic
  std::vector<double> x(60), d1(60), d2(60);
  const double delta = 0.25;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = delta * static_cast<double>(i);
    x[i] = coef[0] + t * (coef[1] + t * (coef[2] + t * coef[3]));
    d1[i] = coef[1] + t * (2 * coef[2] + t * 3 * coef[3]);
    d2[i] = 2 * coef[2] + 6 * coef[3] * t;
  }
  for (const int L : {5, 9, 21}) {
    SCOPED_TRACE(L);
    const auto y0 = zel::signal::savgol_filter(x, L, 3, 0, delta);
    const auto y1 = zel::signal::savgol_filter(x, L, 3, 1, delta);
    const auto y2 = zel::signal::savgol_filter(x, L, 4, 2, delta);
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_NEAR(y0[i], x[i], 1e-12);
      ASSERT_NEAR(y1[i], d1[i], 1e-11);
      ASSERT_NEAR(y2[i], d2[i], 1e-10);
    }
  }
  // Derivatives beyond the order vanish.
  for (const double v : zel::signal::savgol_filter(x, 7, 2, 3))
    EXPECT_EQ(v, 0.0);
}

TEST(SavgolStability, LargeFitsAreAccurateOrRefused) {
  // Where the normal equations give NaN weights: order 100 over 2001 points is well within
  // reach of the orthogonal factorisation (the weights sum to 1), order 200 over 401 points is
  // not and is refused.
  const auto c = zel::signal::savgol_coeffs(2001, 100);
  double sum = 0;
  for (const double v : c) {
    ASSERT_TRUE(std::isfinite(v));
    sum += v;
  }
  EXPECT_NEAR(sum, 1.0, 1e-10);
  EXPECT_THROW(zel::signal::savgol_coeffs(401, 200), zel::numeric_error);
}

// Finite data whose result overflows is refused (zel::numeric_error), wherever the overflow
// falls; data or a cval that is already not finite passes through without a refusal.
TEST(SavgolStability, OverflowFromFiniteDataIsRefused) {
  for (const std::size_t at : {0u, 1u, 7u, 8u, 500u, 998u, 999u}) {
    std::vector<double> x(1000, 0.25);
    x[at] = 1e300;
    EXPECT_THROW(zel::signal::savgol_filter(x, 25, 4, 1, 1e-10), zel::numeric_error) << at;
    EXPECT_NO_THROW(zel::signal::savgol_filter(x, 25, 4, 1, 1.0)) << at;
    x[(at + 300) % x.size()] = std::nan("");
    EXPECT_NO_THROW(zel::signal::savgol_filter(x, 25, 4, 1, 1e-10)) << at;
  }
  const std::vector<double> y(100, 1e300);
  EXPECT_THROW(zel::signal::savgol_filter(y, 5, 2, 1, 1e-10, SavgolMode::constant, 0.0),
               zel::numeric_error);
  EXPECT_NO_THROW(zel::signal::savgol_filter(y, 5, 2, 1, 1e-10, SavgolMode::constant,
                                             std::numeric_limits<double>::infinity()));
}

TEST(SavgolArguments, BadArgumentsNameThemselves) {
  const std::vector<double> x(20, 1.0);
  struct Case {
    int L, m, deriv;
    double delta;
    SavgolMode mode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 1.0, SavgolMode::mirror,
       "savgol_filter: window_length must be in [1, 1048576], got 0"},
      {5, 5, 0, 1.0, SavgolMode::mirror,
       "savgol_filter: polyorder must be less than window_length, got 5 for window_length 5"},
      {5, -1, 0, 1.0, SavgolMode::mirror, "savgol_filter: polyorder must be in [0, 255], got -1"},
      {5, 2, -1, 1.0, SavgolMode::mirror, "savgol_filter: deriv must be >= 0, got -1"},
      {5, 2, 1, 0.0, SavgolMode::mirror, "savgol_filter: delta must be finite and non-zero, got 0"},
      {21, 2, 0, 1.0, SavgolMode::interp,
       "savgol_filter: window_length must be <= the size of x in mode interp, got 21 for 20"},
  };
  for (const auto& c : cases) {
    try {
      (void)zel::signal::savgol_filter(x, c.L, c.m, c.deriv, c.delta, c.mode);
      ADD_FAILURE() << "no exception, expected " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(zel::signal::savgol_coeffs(5, 2, 0, 1.0, 5.0), std::invalid_argument);
  // Windows longer than the data are fine outside interp: the mirror repeats.
  EXPECT_EQ(zel::signal::savgol_filter(x, 21, 2, 0, 1.0, SavgolMode::mirror).size(), 20u);
}

}  // namespace
