// The straight-line fits and their fast paths against the plain reference, bit for bit, over the
// worked cases, the degenerate sizes N = 0, 1, 2, data with all x equal, the 1000-point scattered
// lines and random data.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/regression_line_fit.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/regression/equal_distance_fit.hpp"
#include "zel/regression/line_fit.hpp"

namespace {

namespace reference = zel_test::reference;
using zel_test::SameBitsAs;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct LineCase {
  std::string name;
  // The deviations are raw input: they may be zero, negative or NaN, and there may be more of them
  // than points.
  std::vector<double> x, y, w;  // w: the deviations of the weighted routes
};

std::vector<LineCase> LineCases() {
  const std::vector<double> x3{0, 1, 2};
  const std::vector<double> bent{1, 3.5, 5};
  std::vector<LineCase> cases = {
      {"N = 0", {}, {}, {}},
      {"N = 0, one deviation", {}, {}, {2.5}},
      {"N = 1", {3}, {2}, {0.5}},
      {"N = 2", {1, 3}, {2, 8}, {0.5, 2}},
      {"N = 2, unit", {0, 1}, {1, 3}, {1, 1}},
      {"N = 2, equal x", {1, 1}, {2, 3}, {1, 1}},
      {"exact line", x3, {1, 3, 5}, {1, 1, 1}},
      {"bent, deviations 2", x3, bent, {2, 2, 2}},
      {"bent, deviations 0", x3, bent, {0, 0, 0}},
      {"bent, invalid deviations", x3, bent, {-3, kNaN, 0}},
      {"point by point", x3, {1, 3, 0}, {1, 1, 100}},
      {"deviations 100", x3, {1, 3, 0}, {100, 100, 100}},
      {"irregular",
       {0.3, 1.7, 2.2, 4.9, 5.0, 7.25, 8.1},
       {1.1, -0.4, 2.9, 3.3, 7.7, 6.05, 9.9},
       {0.5, 2, -1, 0.25, 3, kNaN, 1.5}},
      {"irregular 2",
       {0.5, 1.25, 3, 3.5, 7, 9.75, 10},
       {2.2, 2.9, 7.1, 6.4, 15.3, 19.0, 21.7},
       {1, 1, 1, 1, 1, 1, 1}},
      {"x all 1", {1, 1, 1}, {1, 2, 4}, {1, 1, 1}},
      {"x all 1, four", {1, 1, 1, 1}, {1, 2, 3, 5}, {0.5, 1, 2, 4}},
      {"x all 0.1", {0.1, 0.1, 0.1}, {1, 2, 4}, {1, 1, 1}},
  };
  for (const double ms : {0.7, 0.9, 1.1}) {
    const zel_test::ScatteredLine d = zel_test::MakeScatteredLine(ms);
    cases.push_back({"scattered line, ms " + std::to_string(ms), d.x, d.y,
                     std::vector<double>(d.x.size(), 1.0)});
  }
  const std::size_t sizes[] = {3, 4, 5, 7, 16, 33, 100, 257};
  for (unsigned seed = 1; seed <= 16; ++seed) {
    // Each case has its own generator seeded from its number, so adding or dropping a case leaves
    // the data of the others unchanged.
    std::mt19937_64 gen(seed);
    // Seeds 1 to 16 go through the eight sizes twice: seed 1 takes index 1, size 4, and seed 8
    // wraps to index 0, size 3.
    const std::size_t n = sizes[seed % 8];
    LineCase c{"random seed " + std::to_string(seed), {}, {}, {}};
    c.x = zel_test::RandomAbscissae(gen, n);
    c.y = zel_test::NoisyLine(gen, c.x, zel_test::Uniform(gen, -3, 3),
                              zel_test::Uniform(gen, -2, 2), zel_test::Uniform(gen, 0, 4));
    c.w = zel_test::RandomDeviations(gen, n, seed % 2 == 0);
    cases.push_back(std::move(c));
  }
  return cases;
}

// A core vector holding a copy of v.
struct CoreCopy {
  // Sizes the core vector first and then copies element by element, with int indices. The copy is
  // independent of v, so a temporary may be passed in.
  explicit CoreCopy(const std::vector<double>& v) : z(static_cast<int>(v.size())) {
    for (std::size_t i = 0; i < v.size(); ++i)
      z[static_cast<int>(i)] = v[i];
  }
  ZELVec<double> z;
};

// Applies the rule of the public weighted fit, that a deviation which is not positive counts as
// 0.1, before the values go to linefit. Writing the test as v > 0 also catches NaN, so {-3, NaN,
// 0} becomes three times 0.1.
std::vector<double> Deviations(const std::vector<double>& w) {
  std::vector<double> sig;
  for (const double v : w)
    sig.push_back(v > 0 ? v : 0.1);
  return sig;
}

// The overloads bring three record types into one order: ordinate, slope, their sigmas, chi2. It
// is also the order of linefit's output arguments, so fast[0] to fast[4] line up with it. Valid
// and q are not included and have to be compared separately.
std::array<double, 5> Numbers(const CFitResult& r) {
  return {r.Ordinate, r.Slope, r.SigmaOrdinate, r.SigmaSlope, r.chi2};
}
std::array<double, 5> Numbers(const ZelLibNet::CFitResultNet& r) {
  return {r.Ordinate, r.Slope, r.SigmaOrdinate, r.SigmaSlope, r.chi2};
}
std::array<double, 5> Numbers(const reference::LineFitNumbers& f) {
  return {f.a, f.b, f.siga, f.sigb, f.chi2};
}

TEST(LineFitDifferential, LinefitMatchesTheReference) {
  for (const LineCase& c : LineCases()) {
    const CoreCopy cx(c.x);
    const CoreCopy cy(c.y);
    const CoreCopy csig(Deviations(c.w));
    const ZELVec<double>& x = cx.z;
    const ZELVec<double>& y = cy.z;
    const ZELVec<double>& sig = csig.z;
    for (const bool mwt : {false, true}) {
      const std::string name = c.name + (mwt ? ", weighted linefit" : ", unweighted linefit");
      std::array<double, 5> fast{};
      // This form does not evaluate q, so it is called outside any try block: an exception here
      // would fail the test.
      ZEL::linefit(x, y, sig, mwt, fast[0], fast[1], fast[2], fast[3], fast[4]);
      EXPECT_TRUE(SameBitsAs(fast, Numbers(reference::linefit(x, y, sig, mwt, false)), name));

      // The form with q: the same numbers, the same q or the same error.
      std::string fastError;
      std::string referenceError;
      double q = 0;
      reference::LineFitNumbers expected;
      // Library and reference get separate try blocks so that a failure of one does not skip the
      // other. Both messages are then compared, and an empty one means success.
      try {
        ZEL::linefit(x, y, sig, mwt, fast[0], fast[1], fast[2], fast[3], fast[4], q);
      } catch (const ExcZel& e) {
        fastError = e.GetMessage();
      }
      try {
        expected = reference::linefit(x, y, sig, mwt, true);
      } catch (const ExcZel& e) {
        referenceError = e.GetMessage();
      }
      EXPECT_EQ(fastError, referenceError) << name;
      // After an exception there is no complete result to compare, so numbers and q are checked
      // only when neither side failed. The weighted scattered line with ms 0.9, for instance, ends
      // in an error from the series in gser.
      if (fastError.empty() && referenceError.empty()) {
        EXPECT_TRUE(SameBitsAs(fast, Numbers(expected), name + " with q"));
        EXPECT_TRUE(SameBitsAs(q, expected.q, name + ", q"));
      }
    }
  }
}

TEST(LineFitDifferential, PublicFitsMatchTheReference) {
  zel_test::AssertionRecorder recorder;  // N < 2 fails LinearRegressionFit's debug assertion
  for (const LineCase& c : LineCases()) {
    // Three expectations cover all the entry points below: given deviations, no deviations, and a
    // deviation of 1 for each point. The last two share the line's formula but not the sigmas,
    // since only the fit without deviations scales them by the scatter.
    const CFitResult weighted = reference::WeightedLinearRegressionFit(c.x, c.y, c.w);
    const CFitResult unweighted = reference::WeightedLinearRegressionFit(c.x, c.y, {});
    const CFitResult unit = reference::LinearRegressionFit(c.x, c.y);

    const CFitResult coreWeighted = WeightedLinearRegressionFit(c.x, c.y, c.w, true);
    EXPECT_TRUE(coreWeighted.Valid);
    EXPECT_TRUE(SameBitsAs(Numbers(coreWeighted), Numbers(weighted), c.name + ", weighted"));
    // The flag is false here and true in the call above, yet the reference takes no flag: it must
    // not change the numbers.
    EXPECT_TRUE(SameBitsAs(Numbers(WeightedLinearRegressionFit(c.x, c.y, {}, false)),
                           Numbers(unweighted), c.name + ", unweighted"));
    const CFitResult coreUnit = zel::regression::unit_deviation_line_fit(c.x, c.y);
    EXPECT_TRUE(coreUnit.Valid);
    EXPECT_TRUE(SameBitsAs(Numbers(coreUnit), Numbers(unit), c.name + ", unit deviations"));

    using ZelLibNet::CZelFitNet;
    // This entry is held to the unit-deviation reference, not to the unweighted one, although it
    // takes no deviations.
    EXPECT_TRUE(SameBitsAs(Numbers(CZelFitNet::LinearRegressionFit(c.x, c.y, true)), Numbers(unit),
                           c.name + ", LinearRegressionFit"));
    EXPECT_TRUE(SameBitsAs(Numbers(CZelFitNet::WeightedLinearRegressionFitNet(c.x, c.y, c.w, true)),
                           Numbers(weighted), c.name + ", WeightedLinearRegressionFitNet"));
    EXPECT_TRUE(SameBitsAs(Numbers(CZelFitNet::WeightedLinearRegressionFitNet(c.x, c.y, {}, true)),
                           Numbers(unweighted), c.name + ", WeightedLinearRegressionFitNet, no W"));
  }
}

TEST(LineFitDifferential, EvenlySpacedFitsMatchTheReference) {
  // Only the y values of a case are used; the abscissae follow from dx.
  for (const LineCase& c : LineCases()) {
    // Besides ordinary spacings the list has a negative one, zero, for which no fit is possible,
    // and 1e-300, whose square underflows to 0 in a double.
    for (const double dx : {1.0, 0.3, -2.5, 0.0, 1e-300}) {
      for (const bool withStat : {false, true}) {
        const std::string name = c.name + ", dx " + std::to_string(dx) +
                                 (withStat ? ", with statistics" : ", line only");
        const CFitResult fast = EqualDistanceLinearRegressionFit(c.y, dx, withStat);
        const CFitResult expected = reference::EqualDistanceLinearRegressionFit(c.y, dx, withStat);
        // Valid is compared by itself because Numbers drops it, and unlike the fits above this one
        // can return a record marked invalid, as for fewer than two samples.
        EXPECT_EQ(fast.Valid, expected.Valid) << name;
        EXPECT_TRUE(SameBitsAs(Numbers(fast), Numbers(expected), name));
        // The origin 1.75 enters the ordinate only, which becomes the grid ordinate minus 1.75
        // times the slope; comparing bits also fixes how that step rounds.
        EXPECT_TRUE(SameBitsAs(
            Numbers(EqualDistanceLinearRegressionFitOffset(c.y, 1.75, dx, withStat)),
            Numbers(reference::EqualDistanceLinearRegressionFitOffset(c.y, 1.75, dx, withStat)),
            name + ", offset"));
      }
    }
  }
}

}  // namespace
