// Sigmoid fits against scipy.optimize.curve_fit (method 'lm', converged tightly) on synthetic
// noisy curves, each at seven scales of x and y. Reference values: modern_sigmoid_reference.py.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "fit/modern_sigmoid_reference.hpp"
#include "zel/fit/sigmoid_fit.hpp"

namespace {

using Reference = zel_test::SigmoidReference;
using zel_test::SigmoidReferences;
const std::vector<Reference>& References() {
  return SigmoidReferences();
}

// Without fixed parameters p0 stays unset and the fit picks its own start values. With them it
// needs p0, because that is where the held values come from.
zel::fit::FitResult FitReference(const Reference& c) {
  zel::fit::FitOptions o;
  o.sigma = c.sigma;
  o.absolute_sigma = c.absolute_sigma;
  o.fixed = c.fixed;
  if (std::count(c.fixed.begin(), c.fixed.end(), true) > 0) {
    // Fixed parameters sit at the reference's value; the free ones start 5 % away.
    std::array<double, 4> p0 = c.parameters;
    // A factor moves only a parameter that is not 0; a free one at 2 starts at 2.1.
    for (std::size_t k = 0; k < 4; ++k)
      if (!c.fixed[k]) p0[k] *= 1.05;
    o.p0 = p0;
  }
  const auto model = c.model == 0 ? zel::fit::Model::boltzmann : zel::fit::Model::logistic;
  return zel::fit::fit(model, c.x, c.y, o);
}

TEST(ModernSigmoidAgreement, ParametersAndCovarianceMatchCurveFitAtEveryScale) {
  // The worst deviations only feed the summary printed at the end; the limits are applied entry by
  // entry.
  double worstParameter = 0;
  double worstCovariance = 0;
  double worstChi2 = 0;
  // Seven consecutive entries belong to one curve, so i / 7 is the case number: entry 17 is case 2
  // at its fourth scale.
  for (std::size_t i = 0; i < References().size(); ++i) {
    const Reference& c = References()[i];
    const zel::fit::FitResult r = FitReference(c);
    SCOPED_TRACE(testing::Message()
                 << "case " << i / 7 << " scale " << c.scale << ": " << r.message);
    ASSERT_TRUE(zel::fit::converged(r.status));
    for (std::size_t k = 0; k < 4; ++k) {
      const double rel = std::fabs(r.parameters[k] - c.parameters[k]) / std::fabs(c.parameters[k]);
      worstParameter = std::max(worstParameter, rel);
      EXPECT_LE(rel, 1e-7) << "parameter " << k << " " << r.parameters[k] << " vs "
                           << c.parameters[k];
    }
    // Entries relative to sqrt(C_ii C_jj): off-diagonal terms near 0 are judged on the scale
    // of the variances they couple.
    for (std::size_t k = 0; k < 4; ++k) {
      for (std::size_t l = 0; l < 4; ++l) {
        const double ref = c.covariance[k * 4 + l];
        // The step of 5 walks the diagonal of a 4 x 4 matrix stored by rows: 0, 5, 10, 15.
        const double scale = std::sqrt(c.covariance[k * 5] * c.covariance[l * 5]);
        // Happens when a variance is 0, as for a fixed parameter. The entry then has to be exactly
        // 0, and the division by zero below is avoided.
        if (scale == 0) {
          EXPECT_EQ(r.covariance[k * 4 + l], 0.0);
          continue;
        }
        const double rel = std::fabs(r.covariance[k * 4 + l] - ref) / scale;
        worstCovariance = std::max(worstCovariance, rel);
        EXPECT_LE(rel, 1e-5) << "covariance " << k << "," << l;
      }
    }
    const double relChi2 = std::fabs(r.chi_square - c.chi2) / c.chi2;
    worstChi2 = std::max(worstChi2, relChi2);
    EXPECT_LE(relChi2, 1e-12);
  }
  std::printf("curve_fit agreement over %zu fits: parameters %.2e, covariance %.2e, chi2 %.2e\n",
              References().size(), worstParameter, worstCovariance, worstChi2);
}

TEST(ModernSigmoidAgreement, ScalingXAndYLeavesTheIterationCountAlone) {
  // Groups the fits by curve. Within a group the scales keep the order of the reference table,
  // which is why position 3 can be taken as scale 1.
  std::map<std::size_t, std::vector<std::pair<double, zel::fit::FitResult>>> byCase;
  for (std::size_t i = 0; i < References().size(); ++i)
    byCase[i / 7].emplace_back(References()[i].scale, FitReference(References()[i]));
  for (const auto& [index, fits] : byCase) {
    const zel::fit::FitResult& unit = fits[3].second;  // scale 1
    ASSERT_EQ(fits[3].first, 1.0);
    for (const auto& [scale, r] : fits) {
      std::printf(
          "case %zu scale %-6g iterations %2d evaluations %2d  [%.10g, %.10g, %.10g, %.10g] %s\n",
          index, scale, r.iterations, r.evaluations, r.parameters[0], r.parameters[1],
          r.parameters[2], r.parameters[3], zel::fit::to_string(r.status));
      // A changed count would mean that a start value, step or stopping test depends on the units
      // of the data. Evaluations are printed but not compared.
      EXPECT_EQ(r.iterations, unit.iterations) << "case " << index << " scale " << scale;
      EXPECT_EQ(r.status, unit.status) << "case " << index << " scale " << scale;
    }
  }
}

}  // namespace
