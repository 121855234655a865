// A program outside the project that uses the installed library through the umbrella header only.
#include <zel/zel.hpp>

#include <cstdio>
#include <span>
#include <vector>

int main() {
  const auto grid = ZelLibNet::CZelFitNet::GetEqualyDistributedSamplePoints(0, 10, 5, false);
  const auto curve = ZelLibNet::CZelFitNet::GetBoltzmannCurve(grid, {0, 1, 4, 1});
  const std::span<const double> view(curve);
  std::printf("%zu points, y(4) = %g\n", view.size(), view[2]);
  return (view.size() == 6 && view[2] == 0.5) ? 0 : 1;
}
