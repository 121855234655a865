// Sigmoid curves on evenly and logarithmically spaced grids.

#include <zel/zel.hpp>

#include "tour.hpp"

namespace tour {

// Prints two sigmoid curves, each on its own grid: the Boltzmann curve over evenly spaced points,
// the logistic curve over log10-spaced ones.
void Curves() {
  using ZelLibNet::CZelFitNet;
  Heading("Sigmoid curves and sample grids");
  // The count 8 means intervals, so the row holds 9 values, 2.5 apart.
  const auto x = CZelFitNet::GetEqualyDistributedSamplePoints(0, 20, 8, false);
  PrintRow("x", x);
  PrintRow("Boltzmann", CZelFitNet::GetBoltzmannCurve(x, {1, 5, 10, 2}));
  std::printf("            A1 = 1, A2 = 5, X0 = 10, dx = 2\n");

  const auto logx = CZelFitNet::GetEqualyDistributedLog10SamplePoints(0.1, 1000, 8);
  PrintRow("log10 grid", logx);
  PrintRow("logistic", CZelFitNet::GetLogisticCurve(logx, {1, 5, 10, 1}));
  std::printf("            A1 = 1, A2 = 5, X0 = 10, p = 1\n");
}

}  // namespace tour
