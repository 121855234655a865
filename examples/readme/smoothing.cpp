// Savitzky-Golay smoothing weights: 5 points left and right, quadratic, no derivative.
#include <zel/zel.hpp>

#include <cstdio>
#include <vector>

int main() {
  const int nl = 5, nr = 5, m = 2;
  std::vector<double> c(nl + nr + 1);  // wrap-around order: c[0] for the point itself,
  ZelLibNet::CZelFilterNet::savgol(c, nl + nr + 1, nl, nr, 0, m);  // c[1..nr] left of it, ...
  for (double w : c)
    std::printf("%.5f ", w);
  std::printf("\n");
  return 0;
}
