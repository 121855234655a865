// Harmonic regression with its report, and the optimal sampling search.

#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/optimal_harmonic_sampling.hpp"
#include "zel/api/zel_fit_net.hpp"

using zel_fuzz::Documented;
using zel_fuzz::Fail;
using ZelLibNet::CHarmonicRegressionResultNet;
using ZelLibNet::COptimalHarmonicSampling;
using ZelLibNet::CZelFitNet;

namespace {

// Turns the fuzzer's bytes into a series of regression and sampling-search calls, and stops
// through Fail when a result breaks an expected size, end point or ordering. One bit picks the
// routine for each round, and both draw from the same FuzzInput, so the order of the reads decides
// which arguments an input produces. Regression swallows the documented exceptions, while one
// thrown by the sampling search escapes as a finding.
void Regression(zel_fuzz::FuzzInput& in) {
  const std::vector<double> Y = in.Doubles(48);
  const bool sampled = in.Bool();
  std::vector<double> X;
  // X either gets a length of its own, which seldom matches Y's, or is all zeros at Y's length, so
  // that every position coincides.
  if (!sampled) X = in.Bool() ? in.Doubles(48) : std::vector<double>(Y.size(), 0.0);
  if (!sampled && X.size() == Y.size() && in.Bool()) {
    for (std::size_t i = 0; i < X.size(); ++i)
      X[i] = static_cast<double>(i) * 0.5;
  }
  const double period = in.Double();
  const int periodInSamples = in.Int32(INT32_MIN, INT32_MAX);
  Documented([&] {
    const CHarmonicRegressionResultNet r =
        sampled ? CZelFitNet::HarmonicRegressionForSampledSignal(Y, periodInSamples)
                : CZelFitNet::HarmonicRegression(X, Y, period);
    // An accepted fit over X and Y must report X's length, even where Y is longer.
    const std::size_t n = sampled ? Y.size() : X.size();
    if (r.SampleSize != static_cast<int>(n)) Fail("SampleSize");
    if (r.Estimates.size() != 3 || r.StdError().size() != 3 || r.PValue().size() != 3)
      Fail("report arrays");
    if (r.CovMatrix.GetLength(0) != 3 || r.CovMatrix.GetLength(1) != 3) Fail("CovMatrix shape");
    (void)r.Amplitude();
    (void)r.PhaseInDegree();
    (void)r.AdjustedRSquare();
    (void)r.ResidualStandardError();
  });
}

void Sampling(zel_fuzz::FuzzInput& in) {
  const double amplitude = in.Double();
  const double phase = in.Double();
  const double shift = in.Double();
  const double precision = in.Double();
  const int n = in.Int32(-3, 600);
  const COptimalHarmonicSampling s =
      COptimalHarmonicSampling::FindOptimalSampling(amplitude, phase, shift, precision, n);
  // A count below 1 is taken as 1, so n = -3 allows exactly 2 points and n = 600 at most 601.
  const std::size_t most = static_cast<std::size_t>(n < 1 ? 1 : n) + 1;
  if (s.X.size() != s.Y.size() || s.X.size() < 2 || s.X.size() > most) Fail("sampling length");
  if (s.X.front() != 0 || s.X.back() != 6.283185307179586) Fail("sampling end points");
  for (std::size_t i = 1; i < s.X.size(); ++i)
    if (!(s.X[i] > s.X[i - 1])) Fail("positions not ascending");
  // NaN never compares equal to itself, so a NaN amplitude is excused.
  if (!(s.Amplitude() == amplitude || std::isnan(amplitude))) Fail("Amplitude property");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    if (in.Bool()) {
      Regression(in);
    } else {
      Sampling(in);
    }
  }
  return 0;
}
