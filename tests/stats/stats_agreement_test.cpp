// zel::stats against scipy.stats.linregress and statsmodels OLS/WLS (stats_reference.py).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"

namespace {

double Rel(double a, double e) {
  if (a == e) return 0;
  return std::fabs(a - e) / std::fabs(e);
}

// A p-value far in the tail, p ~ t^-dof, multiplies the relative rounding of t by about dof:
// below 1e-12 it is held to 1e-9.
double PTolerance(double p, double tol) {
  return p < 1e-12 ? 1e-9 : tol;
}

struct LineCase {
  std::vector<double> x, y, sigma;
  std::array<double, 6> scipy;     // slope, intercept, r, p, stderr, intercept_stderr
  std::array<double, 6> wls;       // slope, intercept, se slope, se intercept, cov, p
  std::array<double, 2> absolute;  // se slope, se intercept with absolute sigma
  std::array<double, 6> exact;     // the linregress fields in 60-digit arithmetic
  std::array<double, 6> exactWls;  // the WLS fields in 60-digit arithmetic
};

const std::vector<LineCase> kLines = {
#include "stats_line_reference.inc"
};

// Each field agrees with the 60-digit value to 1e-12, and with scipy (statsmodels) to 1e-12
// (1e-10) wherever the peer itself lies within half that of the 60-digit value: near
// |r| = 1 scipy's (1 - r^2) form loses digits that the direct residual sum keeps.
TEST(StatsAgreement, LinregressMatchesScipy) {
  double worstPeer = 0;
  double worstExact = 0;
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    const LineCase& c = kLines[i];
    const auto r = zel::stats::linregress(c.x, c.y);
    const double got[6] = {r.slope,  r.intercept,    r.rvalue,
                           r.pvalue, r.slope_stderr, r.intercept_stderr};
    for (std::size_t k = 0; k < 6; ++k) {
      const double exact = Rel(got[k], c.exact[k]);
      worstExact = std::max(worstExact, exact);
      EXPECT_LE(exact, k == 3 ? PTolerance(c.exact[k], 1e-12) : 1e-12)
          << "case " << i << " field " << k << " " << got[k];
      if (Rel(c.scipy[k], c.exact[k]) > 5e-13) {
        std::printf("linregress case %zu field %zu: scipy %.17g is %.1e from the 60-digit value\n",
                    i, k, c.scipy[k], Rel(c.scipy[k], c.exact[k]));
        continue;
      }
      const double rel = Rel(got[k], c.scipy[k]);
      worstPeer = std::max(worstPeer, rel);
      EXPECT_LE(rel, k == 3 ? PTolerance(c.scipy[k], 1e-12) : 1e-12)
          << "case " << i << " field " << k << " " << got[k];
    }
  }
  std::printf("linregress: largest relative difference %.2e from scipy, %.2e from 60 digits\n",
              worstPeer, worstExact);
}

TEST(StatsAgreement, WeightedLineMatchesWls) {
  double worstPeer = 0;
  double worstExact = 0;
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    const LineCase& c = kLines[i];
    const auto r = zel::stats::weighted_linregress(c.x, c.y, c.sigma);
    const double got[6] = {r.slope,      r.intercept, r.slope_stderr, r.intercept_stderr,
                           r.covariance, r.pvalue};
    for (std::size_t k = 0; k < 6; ++k) {
      const double exact = Rel(got[k], c.exactWls[k]);
      worstExact = std::max(worstExact, exact);
      EXPECT_LE(exact, k == 5 ? PTolerance(c.exactWls[k], 1e-12) : 1e-12)
          << "case " << i << " field " << k << " " << got[k];
      if (Rel(c.wls[k], c.exactWls[k]) > 5e-11) {
        std::printf(
            "weighted line case %zu field %zu: statsmodels %.17g is %.1e from the 60-digit value\n",
            i, k, c.wls[k], Rel(c.wls[k], c.exactWls[k]));
        continue;
      }
      const double rel = Rel(got[k], c.wls[k]);
      worstPeer = std::max(worstPeer, rel);
      EXPECT_LE(rel, k == 5 ? PTolerance(c.wls[k], 1e-10) : 1e-10)
          << "case " << i << " field " << k << " " << got[k];
    }
    const auto a = zel::stats::weighted_linregress(c.x, c.y, c.sigma, true);
    EXPECT_LE(Rel(a.slope_stderr, c.absolute[0]), 1e-10) << "case " << i;
    EXPECT_LE(Rel(a.intercept_stderr, c.absolute[1]), 1e-10) << "case " << i;
    EXPECT_EQ(a.slope, r.slope);
  }
  std::printf(
      "weighted line: largest relative difference %.2e from statsmodels WLS, %.2e from 60 digits\n",
      worstPeer, worstExact);
}

struct CosinorCase {
  double period;
  int K;
  std::vector<double> t, y, sigma, params, bse, tvalues, pvalues;
  double F, Fp, r2, adjr2;
};

const std::vector<CosinorCase> kCosinor = {
#include "stats_cosinor_reference.inc"
};

TEST(StatsAgreement, CosinorMatchesStatsmodels) {
  double worst = 0;
  for (std::size_t i = 0; i < kCosinor.size(); ++i) {
    const CosinorCase& c = kCosinor[i];
    zel::stats::CosinorOptions o;
    o.sigma = c.sigma;
    const auto r = zel::stats::cosinor(c.t, c.y, c.period, c.K, o);
    auto check = [&](double got, double expected, const char* what) {
      const double rel = Rel(got, expected);
      worst = std::max(worst, rel);
      EXPECT_LE(rel, 1e-10) << "case " << i << " " << what << " " << got << " vs " << expected;
    };
    ASSERT_EQ(r.coefficients.size(), c.params.size());
    for (std::size_t k = 0; k < c.params.size(); ++k) {
      check(r.coefficients[k], c.params[k], "coefficient");
      check(r.standard_errors[k], c.bse[k], "standard error");
      check(r.t_values[k], c.tvalues[k], "t");
      check(r.p_values[k], c.pvalues[k], "p");
    }
    check(r.f_statistic, c.F, "F");
    check(r.f_pvalue, c.Fp, "F p");
    check(r.r_squared, c.r2, "R2");
    check(r.adjusted_r_squared, c.adjr2, "adjusted R2");
    // Amplitude and acrophase from the statsmodels coefficients, quadrant by quadrant.
    for (std::size_t k = 0; k < r.harmonics.size(); ++k) {
      const double b = c.params[2 * k + 1];
      const double g = c.params[2 * k + 2];
      check(r.harmonics[k].amplitude, std::hypot(b, g), "amplitude");
      check(r.harmonics[k].acrophase_deg, std::atan2(g, b) * 180 / M_PI, "acrophase");
    }
  }
  std::printf("cosinor vs statsmodels: largest relative difference %.2e\n", worst);
}

}  // namespace
