// The modern layer: a sigmoid fit with standard errors and EC50, a cosinor with its acrophase,
// and zero-phase filtering and Savitzky-Golay smoothing of a noisy signal.
#include <zel/zel.hpp>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int main() {
  std::vector<double> x, y, t, s, noisy;
  for (int i = 0; i < 21; ++i) {
    x.push_back(i);
    y.push_back(1 + 4 / (1 + std::exp(-(i - 10) / 2.0)) + 0.02 * std::sin(3.0 * i));
  }
  const zel::fit::FitResult f = zel::fit::fit_boltzmann(x, y);
  std::printf("X0 = %.4f +- %.4f, EC50 = %.4f, %s\n", f.parameters[2], f.standard_errors[2],
              f.effective_x(0.5).value, zel::fit::to_string(f.status));

  for (int h = 0; h < 96; ++h) {  // four days, hourly, peak at 15:00
    t.push_back(h);
    s.push_back(10 + 3 * std::cos(2 * std::numbers::pi * (h - 15) / 24.0) +
                0.3 * std::sin(1.3 * h));
  }
  const zel::stats::CosinorResult c = zel::stats::cosinor(t, s, 24.0);
  std::printf("MESOR %.2f, amplitude %.2f, peak at %.2f h\n", c.mesor, c.harmonics[0].amplitude,
              c.harmonics[0].peak_time);

  for (int i = 0; i < 1000; ++i)
    noisy.push_back(std::sin(0.01 * i) + 0.2 * std::sin(2.1 * i));
  const double corner[] = {0.05};  // fraction of Nyquist
  const auto sos = zel::signal::butter_sos(8, corner);
  const std::vector<double> smooth = zel::signal::sosfiltfilt(sos, noisy);
  const std::vector<double> sg = zel::signal::savgol_filter(noisy, 51, 3);
  std::printf("at 500: signal %.3f, zero-phase low-pass %.3f, Savitzky-Golay %.3f\n", std::sin(5.0),
              smooth[500], sg[500]);
  return 0;
}
