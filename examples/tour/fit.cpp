// A Boltzmann fit to noisy points: the start values the fit estimates, the fitted parameters
// and chi-square.

#include <zel/zel.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tour.hpp"

namespace tour {

void Fit() {
  using ZelLibNet::CFitStartParametersNet;
  using ZelLibNet::CZelFitNet;
  using ZelLibNet::EnFitFunctionNet;
  Heading("Boltzmann fit to noisy data");

  // 41 points of the curve A1 = 1, A2 = 5, X0 = 10, dx = 2 with a fixed pseudo-random scatter
  // of about +-0.05.
  const auto x = CZelFitNet::GetEqualyDistributedSamplePoints(0, 20, 40, false);
  auto y = CZelFitNet::GetBoltzmannCurve(x, {1, 5, 10, 2});
  unsigned state = 12345;
  for (double& v : y) {
    state = state * 1103515245u + 12345u;
    v += 0.1 * (static_cast<double>((state >> 16) & 0x7fff) / 32767.0 - 0.5);
  }
  PrintRow("x", {x[0], x[8], x[16], x[24], x[32], x[40]});
  PrintRow("y", {y[0], y[8], y[16], y[24], y[32], y[40]});
  std::printf("            every 8th of 41 points\n");

  CFitStartParametersNet settings;
  settings.NumStartEndAverage = 3;  // plateaus: mean of the first and last 3 points
  settings.FitWidthFraction = 10;   // start width: x range / 10
  settings.AutoCalcSlope = false;

  // No steps at all gives the start values.
  std::vector<double> start;
  double chisq = 0;
  CZelFitNet::FitIOCurve(x, y, EnFitFunctionNet::boltzmann, settings, start, chisq, 0);
  PrintRow("start", start);

  std::vector<double> fitted;
  const bool converged =
      CZelFitNet::FitIOCurve(x, y, EnFitFunctionNet::boltzmann, settings, fitted, chisq);
  PrintRow("fitted", fitted);
  std::printf(
      "            [A1, A2, X0, dx]; converged: %s, chi-square %.4g (sigma 0.1 per point)\n",
      converged ? "yes" : "no", chisq);
}

}  // namespace tour
