// A program outside the project that uses the installed library.
#include <zel/zel.hpp>

#include <cstdio>

int main() {
  const auto grid = ZelLibNet::CZelFitNet::GetEqualyDistributedSamplePoints(0, 10, 5, false);
  const auto curve = ZelLibNet::CZelFitNet::GetBoltzmannCurve(grid, {0, 1, 4, 1});
  std::printf("%zu points, y(4) = %g\n", curve.size(), curve[2]);
  return (curve.size() == 6 && curve[2] == 0.5) ? 0 : 1;
}
