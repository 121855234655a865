// Harmonic regression with its report, and a sparse sampling of one cycle.

#include <zel/zel.hpp>

#include "tour.hpp"

namespace tour {

// Fits a sine and cosine of known period to a short series and prints the regression statistics,
// then prints the few points kept from a fine grid over one sine cycle. The two halves share no
// data.
void Harmonic() {
  using ZelLibNet::COptimalHarmonicSampling;
  using ZelLibNet::CZelFitNet;
  Heading("Harmonic regression");
  const std::vector<double> y{1, 2, 0.5, 0, 1.5, 2.5, 1, -0.5, 1, 2};
  PrintRow("y", y);
  // The second argument is the period in samples, so these ten values cover two full cycles.
  const auto r = CZelFitNet::HarmonicRegressionForSampledSignal(y, 5);
  std::printf("            y ~ c0 + c1 sin(2 pi i/5) + c2 cos(2 pi i/5), n = %d\n", r.SampleSize);
  PrintRow("estimate", r.Estimates);
  PrintRow("std error", r.StdError());
  PrintRow("t", r.TStatistic());
  PrintRow("p", r.PValue());
  std::printf("F = %.6g (p = %.6g), R^2 = %.6g, adjusted %.6g, residual s.e. %.6g\n", r.FStat,
              r.FStatPValue, r.RSquare(), r.AdjustedRSquare(), r.ResidualStandardError());
  std::printf("amplitude %.6g, phase %.6g rad = %.6g deg (arctangent folded into +-90 deg)\n",
              r.Amplitude(), r.PhaseInRadian(), r.PhaseInDegree());

  Heading("Sparse sampling of sin(x) over one cycle");
  // The grid of 100 intervals is only the candidate set; s.X and s.Y hold the points kept.
  const auto s = COptimalHarmonicSampling::FindOptimalSampling(1, 0, 0, 0.1, 100);
  std::printf("            100 grid intervals, precision %.6g: %zu points kept\n", s.Precision(),
              s.X.size());
  PrintRow("x", s.X);
  PrintRow("sin(x)", s.Y);
}

}  // namespace tour
