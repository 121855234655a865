// zel::stats::linregress, weighted_linregress and moments against their plain references, bit
// for bit, in every version of their passes this processor runs (AVX-512, AVX2, baseline):
// sizes around the lane and leaf boundaries (8 and 256 points) and the sample of 512, data at
// large offsets, trends, far outliers that force the second pass, and a flat y.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/differential.hpp"
#include "support/reference/stats_linregress.hpp"
#include "zel/stats/internal/versions.hpp"
#include "zel/stats/linregress.hpp"
#include "zel/stats/moments.hpp"

namespace {

namespace reference = zel_test::reference;
using zel::stats::Alternative;
using zel_test::SameBitsAs;

// The numeric values enter both the seed and the failure label, so reordering the kinds changes
// the generated data.
enum class Kind { kNoise, kOffset, kTrend, kOutliers, kFlatY };

struct Data {
  std::vector<double> x, y, sigma;
};

// The same kind, n and seed give the same data again within a build, so every version of the
// passes is fed identical input.
Data MakeData(Kind kind, std::size_t n, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform;
  Data d;
  for (std::size_t i = 0; i < n; ++i) {
    // Both numbers are drawn for every point whatever the kind, in separate statements that fix
    // the order of the draws. As u lies in [0, 1), sigma = 0.5 + u stays positive.
    const double u = uniform(gen);
    const double e = normal(gen);
    double x = 0, y = 0;
    switch (kind) {
      case Kind::kNoise:
        x = 4 * u - 1, y = 0.3 * x + e;
        break;
      case Kind::kOffset:
        // x squared is near 1e12, where doubles are about 1.2e-4 apart, while squared deviations
        // of x are at most about 1e-6. Sums of raw squares would lose the spread entirely.
        x = 1e6 + 1e-3 * u, y = 1e8 + 2.0 * u + e;
        break;
      case Kind::kTrend:
        x = 5e8 + static_cast<double>(i) / 100, y = 3.0 * static_cast<double>(i) + e;
        break;
      case Kind::kOutliers:
        // Outliers fall at i = 3, 403, 803 and so on, so sizes 2 and 3 contain none and the first
        // 512 points contain two. On them y rises by only 3e-9 * 1e9 = 3.
        x = (i % 400 == 3 ? 1e9 : 0.0) + 1e-3 * e, y = 3e-9 * x + 1e5 + u;
        break;
      case Kind::kFlatY:
        x = u, y = 2.5;
        break;
    }
    d.x.push_back(x);
    d.y.push_back(y);
    d.sigma.push_back(0.5 + u);
  }
  return d;
}

constexpr std::array<Kind, 5> kKinds = {Kind::kNoise, Kind::kOffset, Kind::kTrend, Kind::kOutliers,
                                        Kind::kFlatY};
// 4097 and 66001 are one more than a multiple of 8, which leaves a single point for the tail after
// the full lanes.
constexpr std::array<std::size_t, 15> kSizes = {2,   3,   7,   8,    9,    255,   256,   257,
                                                511, 512, 513, 4000, 4097, 66001, 300000};

// Flattens a result so that all six fields are compared in one call; library and reference go
// through the same function, which keeps the order equal.
std::array<double, 6> Fields(const zel::stats::LinregressResult& r) {
  return {r.slope, r.intercept, r.rvalue, r.pvalue, r.slope_stderr, r.intercept_stderr};
}

TEST(LinregressDifferential, SameBitsAsTheReference) {
  using zel::stats::internal::Isa;
  int versions = 0;
  for (Isa isa : {Isa::kBaseline, Isa::kAvx2, Isa::kAvx512}) {
    // A version the processor lacks has to be skipped, because executing its instructions would
    // fault.
    if (!zel::stats::internal::isa_supported(isa)) continue;
    ++versions;
    const std::string version = "version " + std::to_string(static_cast<int>(isa)) + ", ";
    for (Kind kind : kKinds) {
      for (std::size_t n : kSizes) {
        // The kinds are numbered 0 to 4, below the factor 7, so no two pairs of n and kind share a
        // seed: n = 8 with kTrend gives 7 * 8 + 2 = 58.
        const Data d = MakeData(kind, n, 7 * n + static_cast<std::size_t>(kind));
        const std::string name =
            version + "kind " + std::to_string(static_cast<int>(kind)) + ", n " + std::to_string(n);
        for (Alternative alt : {Alternative::TwoSided, Alternative::Less, Alternative::Greater}) {
          EXPECT_TRUE(SameBitsAs(Fields(zel::stats::internal::linregress_with(isa, d.x, d.y, alt)),
                                 Fields(reference::linregress(d.x, d.y, alt)),
                                 name + ", alternative " + std::to_string(static_cast<int>(alt))));
        }
        // This leaves the whole loop body, so at n = 2 the moments are not compared either, only
        // the unweighted regression.
        if (n < 3) continue;
        for (bool absolute : {false, true}) {
          const auto f =
              zel::stats::internal::weighted_linregress_with(isa, d.x, d.y, d.sigma, absolute);
          const auto g = reference::weighted_linregress(d.x, d.y, d.sigma, absolute);
          EXPECT_TRUE(
              SameBitsAs(std::array{f.slope, f.intercept, f.rvalue, f.pvalue, f.slope_stderr,
                                    f.intercept_stderr, f.covariance, f.chi_square},
                         std::array{g.slope, g.intercept, g.rvalue, g.pvalue, g.slope_stderr,
                                    g.intercept_stderr, g.covariance, g.chi_square},
                         "weighted, " + name));
        }
        const auto m = zel::stats::internal::moments_with(isa, d.x);
        const auto p = reference::moments(d.x);
        EXPECT_TRUE(SameBitsAs(std::array{m.mean, m.adev, m.sdev, m.var, m.skew, m.kurtosis},
                               std::array{p.mean, p.adev, p.sdev, p.var, p.skew, p.kurtosis},
                               "moments, " + name));
      }
    }
  }
  std::printf("compared %d versions of the passes\n", versions);
}

// Two points, an exact fit and a flat y, for each alternative: the values SciPy gives (p of an
// exact fit 0 or 1 where SciPy's guard gives 1e-20).
TEST(Linregress, DegenerateLinesForEachAlternative) {
  struct Case {
    std::vector<double> x, y;
    Alternative alternative;
    double slope, intercept, rvalue, pvalue;
  };
  // With two points the alternative plays no part: the rising line has p = 0 for Less as well.
  // With four points it does: an exact rising line gives p = 1 for Less and 0 for Greater, and a
  // flat y has t = 0, hence 1 two-sided and 0.5 one-sided.
  const Case table[] = {
      {{0, 1}, {3, 4}, Alternative::TwoSided, 1, 3, 1, 0},
      {{0, 1}, {3, 4}, Alternative::Less, 1, 3, 1, 0},
      {{0, 1}, {1, 1}, Alternative::Greater, 0, 1, 0, 1},
      {{1, 2, 3, 4}, {2, 4, 6, 8}, Alternative::TwoSided, 2, 0, 1, 0},
      {{1, 2, 3, 4}, {2, 4, 6, 8}, Alternative::Less, 2, 0, 1, 1},
      {{1, 2, 3, 4}, {2, 4, 6, 8}, Alternative::Greater, 2, 0, 1, 0},
      {{1, 2, 3, 4}, {8, 6, 4, 2}, Alternative::Less, -2, 10, -1, 0},
      {{1, 2, 3, 4}, {5, 5, 5, 5}, Alternative::TwoSided, 0, 5, 0, 1},
      {{1, 2, 3, 4}, {5, 5, 5, 5}, Alternative::Less, 0, 5, 0, 0.5},
  };
  for (const Case& c : table) {
    const auto r = zel::stats::linregress(c.x, c.y, c.alternative);
    // Exact equality is intended, as the expected values are all representable doubles. Every row
    // lies exactly on its line, so the residuals vanish and both standard errors must be 0.
    EXPECT_EQ(r.slope, c.slope);
    EXPECT_EQ(r.intercept, c.intercept);
    EXPECT_EQ(r.rvalue, c.rvalue);
    EXPECT_EQ(r.pvalue, c.pvalue);
    EXPECT_EQ(r.slope_stderr, 0.0);
    EXPECT_EQ(r.intercept_stderr, 0.0);
  }
}

}  // namespace
