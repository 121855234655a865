// FitIOCurve, core and public, against the plain driver over the plain step and models, bit for
// bit: result, parameters, chi-square and exception text over sizes 1 to 300, rising, falling,
// reversed, noisy, flat, gapped and sign-changing data, every kind of settings (none, the
// defaults of the public record, automatic width), entry start values of 0, 3, 4 and 10
// elements, and step limits of 0, 1, 5 and 50.

#include <gtest/gtest.h>

#include <exception>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit_differential_support.hpp"
#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/fit_fit_io_curve.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/fit/fit_io_curve.hpp"

namespace {

using zel_test::CurveData;
using zel_test::FitModel;

// Everything one fit leaves behind. result stays false when the fit throws, so failure is what
// separates an exception from an ordinary false.
struct FitOutcome {
  std::string failure;  // exception text, "" when the fit returned
  bool result = false;
  zel_test::Snapshot values;
};

// params is taken by value, so each run starts from its own copy of the entry values. The outputs
// are recorded after a throw as well, which means both sides must also agree on what a failed fit
// has written.
template <typename Fit>
FitOutcome RunFit(Fit fit, std::vector<double> params) {
  FitOutcome out;
  double chisq = -7.5;  // shows whether the fit wrote it
  try {
    out.result = fit(params, chisq);
  } catch (const std::exception& e) {
    out.failure = e.what();
  }
  // The count goes in ahead of the values, so a difference in length shows as a mismatch of its
  // own.
  out.values.Add(static_cast<double>(params.size()));
  out.values.Add(params);
  out.values.Add(chisq);
  return out;
}

// Records each difference as a test failure and also returns the verdict, which lets a long sweep
// stop at its first bad case.
bool Same(const FitOutcome& fast, const FitOutcome& plain, const std::string& what) {
  EXPECT_EQ(fast.failure, plain.failure) << what;
  EXPECT_EQ(fast.result, plain.result) << what;
  const bool same = zel_test::SameBitsAs(fast.values.values(), plain.values.values(), what);
  EXPECT_TRUE(same);
  return same && fast.failure == plain.failure && fast.result == plain.result;
}

// When null is true the core fit receives no settings pointer and the other three fields have no
// effect on it.
struct Settings {
  bool null;
  bool autoSlope;
  int average;
  int fraction;
};

// The position in this table is printed in failure messages as the settings number. An average of
// 0 gives NaN plateaus, which can be compared because Snapshot stores one NaN for all.
const Settings kSettings[] = {
    {true, false, 0, 0},  {false, false, 1, 10}, {false, false, 2, 10},
    {false, true, 2, 10}, {false, true, 3, 7},   {false, false, 0, 0},
};

class FitIOCurveDifferential : public ::testing::TestWithParam<FitModel> {};

TEST_P(FitIOCurveDifferential, CoreAndPublicFits) {
  const FitModel model = GetParam();
  const EnFitFunction ff =
      model == FitModel::kBoltzmann ? EnFitFunction::boltzmann : EnFitFunction::logistic;
  const ZelLibNet::EnFitFunctionNet ffNet = model == FitModel::kBoltzmann
                                                ? ZelLibNet::EnFitFunctionNet::boltzmann
                                                : ZelLibNet::EnFitFunctionNet::logistic;
  // Chosen to reach different start-value branches: no values, a usable set, A1 above A2, a power
  // of 0, too few values, and ten values, which the smaller data sizes reject before fitting.
  const std::vector<std::vector<double>> entries = {
      {}, {1, 5, 10, 3}, {5, 1, 10, 3}, {1, 5, 100, 0}, {1, 5, 10}, std::vector<double>(10, 1.0)};
  // The fixed seed makes runs repeatable. One generator serves the whole sweep, so adding or
  // reordering sizes or data kinds can change the data of later cases.
  std::mt19937_64 gen(51 + static_cast<int>(model));
  // Guards against an empty success: if no fit converged, both sides could agree throughout
  // without the path after convergence being compared.
  int converged = 0;
  for (const int n : {1, 2, 3, 4, 5, 6, 8, 13, 21, 40, 100, 300})
    for (const CurveData kind : zel_test::kCurveData) {
      std::vector<double> X, Y;
      zel_test::MakeCurveData(model, kind, n, gen, X, Y);
      // The inner loops make 6 settings * 6 entries * 4 step limits = 144 cases for each data set.
      for (const Settings& s : kSettings)
        for (const std::vector<double>& entry : entries)
          for (const int iterations : {0, 1, 5, 50}) {
            CFitStartParameters core;
            core.AutoCalcSlope = s.autoSlope;
            core.NumStartEndAverage = s.average;
            core.FitWidthFraction = s.fraction;
            const CFitStartParameters* settings = s.null ? nullptr : &core;
            std::ostringstream what;
            what << "model " << static_cast<int>(model) << ", n = " << n << ", data "
                 << static_cast<int>(kind) << ", settings " << (&s - kSettings) << ", entry of "
                 << entry.size() << ", " << iterations << " steps";
            const FitOutcome plain = RunFit(
                [&](std::vector<double>& p, double& c) {
                  return zel_test::reference::FitIOCurve(X, Y, ff, settings, p, c, iterations);
                },
                entry);
            const FitOutcome fast =
                RunFit([&](std::vector<double>& p,
                           double& c) { return FitIOCurve(X, Y, ff, settings, p, c, iterations); },
                       entry);
            // Leaving the test here also skips the convergence count at the end, which would mean
            // little after a mismatch.
            if (!Same(fast, plain, "core, " + what.str())) return;
            if (plain.result) ++converged;
            // The public call takes a settings record, not a pointer, so the case without settings
            // has no public counterpart.
            if (s.null) continue;
            ZelLibNet::CFitStartParametersNet net;
            net.AutoCalcSlope = s.autoSlope;
            net.NumStartEndAverage = s.average;
            net.FitWidthFraction = s.fraction;
            const FitOutcome viaPublic = RunFit(
                [&](std::vector<double>& p, double& c) {
                  // At 50 the step limit is left out, so the match with the plain fit also proves
                  // that the public default is 50.
                  return iterations == 50
                             ? ZelLibNet::CZelFitNet::FitIOCurve(X, Y, ffNet, net, p, c)
                             : ZelLibNet::CZelFitNet::FitIOCurve(X, Y, ffNet, net, p, c,
                                                                 iterations);
                },
                entry);
            if (!Same(viaPublic, plain, "public, " + what.str())) return;
          }
    }
  EXPECT_GT(converged, 0);
}

// The benchmark's fits.
TEST_P(FitIOCurveDifferential, BenchmarkFits) {
  const FitModel model = GetParam();
  const ZelLibNet::EnFitFunctionNet ffNet = model == FitModel::kBoltzmann
                                                ? ZelLibNet::EnFitFunctionNet::boltzmann
                                                : ZelLibNet::EnFitFunctionNet::logistic;
  for (const int n : {21, 1000}) {
    const zel_test::FitProblem p = zel_test::SigmoidBenchmarkProblem(model, n);
    CFitStartParameters settings;
    settings.NumStartEndAverage = 2;
    settings.FitWidthFraction = 10;
    // AutoCalcSlope is left alone in both records, so the Boltzmann match also depends on their
    // defaults being equal.
    ZelLibNet::CFitStartParametersNet net;
    net.NumStartEndAverage = 2;
    net.FitWidthFraction = 10;
    const FitOutcome plain = RunFit(
        [&](std::vector<double>& q, double& c) {
          return zel_test::reference::FitIOCurve(
              p.x, p.y,
              model == FitModel::kBoltzmann ? EnFitFunction::boltzmann : EnFitFunction::logistic,
              &settings, q, c, 50);
        },
        {});
    const FitOutcome fast = RunFit(
        [&](std::vector<double>& q, double& c) {
          return ZelLibNet::CZelFitNet::FitIOCurve(p.x, p.y, ffNet, net, q, c);
        },
        {});
    // Both sides could fail alike and still match; requiring convergence makes sure that a
    // complete fit is compared.
    EXPECT_TRUE(plain.result) << n;
    // The verdict is ignored on purpose of coverage: Same has already recorded any failure, and
    // the second size should still run.
    Same(fast, plain, "benchmark fit, n = " + std::to_string(n));
  }
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, and they must differ
// between parameters.
std::string CaseName(const ::testing::TestParamInfo<FitModel>& param) {
  return param.param == FitModel::kBoltzmann ? "Boltzmann" : "Logistic";
}

INSTANTIATE_TEST_SUITE_P(Models, FitIOCurveDifferential,
                         ::testing::Values(FitModel::kBoltzmann, FitModel::kLogistic), CaseName);

}  // namespace
