// Straight line y = a + b x with standard errors, and a harmonic regression of one cycle.
#include <zel/zel.hpp>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int main() {
  using namespace ZelLibNet;
  const std::vector<double> x = {0, 1, 2, 3, 4, 5};
  const std::vector<double> y = {1.1, 2.9, 5.2, 7.1, 8.8, 11.2};
  const CFitResultNet line = CZelFitNet::LinearRegressionFit(x, y, true);
  std::printf("y = %.3f (+-%.3f) + %.3f (+-%.3f) x\n", line.Ordinate, line.SigmaOrdinate,
              line.Slope, line.SigmaSlope);

  // y = 2 + 3 sin(2 pi t / 24) sampled hourly for two days: constant, sine and cosine terms.
  std::vector<double> t, s;
  for (int h = 0; h < 48; ++h) {
    t.push_back(h);
    s.push_back(2 + 3 * std::sin(2 * std::numbers::pi * h / 24.0) + 0.1 * std::cos(1.7 * h));
  }
  const CHarmonicRegressionResultNet r = CZelFitNet::HarmonicRegression(t, s, 24);
  std::printf("mean %.3f, amplitude %.3f, R^2 %.4f\n", r.EstIntercept(), r.Amplitude(),
              r.RSquare());
  return 0;
}
