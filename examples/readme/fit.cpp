// Fit a Boltzmann curve y = (A1 - A2) / (1 + exp((x - X0) / dx)) + A2 to 21 points.
#include <zel/zel.hpp>

#include <cstdio>
#include <vector>

int main() {
  using namespace ZelLibNet;
  const std::vector<double> x = CZelFitNet::GetEqualyDistributedSamplePoints(0, 20, 20, false);
  const std::vector<double> y = CZelFitNet::GetBoltzmannCurve(x, {1, 5, 10, 2});

  CFitStartParametersNet start;  // start values estimated from the data:
  start.NumStartEndAverage = 3;  // plateaus from the first and last 3 points,
  start.FitWidthFraction = 10;   // width from a tenth of the x range
  std::vector<double> p;         // out: [A1, A2, X0, dx]
  double chisq = 0;              // out: chi-square for sigma = 0.1 per point
  const bool ok = CZelFitNet::FitIOCurve(x, y, EnFitFunctionNet::boltzmann, start, p, chisq);
  std::printf("%s: A1 %.4f A2 %.4f X0 %.4f dx %.4f\n", ok ? "fitted" : "failed", p[0], p[1], p[2],
              p[3]);
  return ok ? 0 : 1;
}
