// Savitzky-Golay smoothing and first-derivative weights, applied to a short noisy signal.

#include <zel/zel.hpp>

#include <cstddef>
#include <vector>

#include "tour.hpp"

namespace tour {

namespace {

// sum_k w_k f[i+k] over offsets -half ... half, with w_k stored at (np - k) mod np.
std::vector<double> Apply(const std::vector<double>& coef, const std::vector<double>& f, int half) {
  const int np = static_cast<int>(coef.size());
  std::vector<double> out;
  for (int i = half; i + half < static_cast<int>(f.size()); ++i) {
    double sum = 0;
    for (int k = -half; k <= half; ++k)
      sum += coef[static_cast<std::size_t>((np - k) % np)] * f[static_cast<std::size_t>(i + k)];
    out.push_back(sum);
  }
  return out;
}

}  // namespace

void Smoothing() {
  using ZelLibNet::CZelFilterNet;
  Heading("Savitzky-Golay coefficients");
  // Five points (two either side), quadratic fit; storage order: centre, left offsets -1, -2,
  // then right offsets +2, +1.
  std::vector<double> smooth(5);
  std::vector<double> slope(5);
  CZelFilterNet::savgol(smooth, 5, 2, 2, 0, 2);
  CZelFilterNet::savgol(slope, 5, 2, 2, 1, 2);
  PrintRow("smoothing", smooth);
  PrintRow("derivative", slope);
  std::printf("            offsets 0, -1, -2, +2, +1; x 35: 17 12 -3 -3 12, x 10: 0 -1 -2 2 1\n");

  // f(t) = 0.1 t^2 - t + 3 plus fixed noise; the quadratic passes the filter unchanged, so the
  // smoothed values differ from f only by the filtered noise.
  const double noise[] = {0.12, -0.08, 0.05, -0.11, 0.09, -0.03, 0.07, -0.10, 0.02, 0.11, -0.06};
  std::vector<double> clean;
  std::vector<double> noisy;
  std::vector<double> trueSlope;
  for (int t = 0; t < 11; ++t) {
    clean.push_back(0.1 * t * t - t + 3);
    noisy.push_back(clean.back() + noise[t]);
    trueSlope.push_back(0.2 * t - 1);
  }
  const auto inner = [](const std::vector<double>& v) {
    return std::vector<double>(v.begin() + 2, v.end() - 2);
  };
  std::printf("            t = 2 ... 8\n");
  PrintRow("f", inner(clean));
  PrintRow("f + noise", inner(noisy));
  PrintRow("smoothed", Apply(smooth, noisy, 2));
  PrintRow("df/dt", inner(trueSlope));
  PrintRow("estimated", Apply(slope, noisy, 2));
}

}  // namespace tour
