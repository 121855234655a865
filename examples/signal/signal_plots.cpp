// Writes the data of the signal layer's pictures as CSV into the directory given as argv[1]:
//   response.csv   f_hz, |H|, phase_rad  of a Butterworth band-stop 45-55 Hz at 1 kHz, order 8
//   smoothing.csv  t_s, noisy, savgol_filter(51, 3), sosfiltfilt(Butterworth order 4 at 20 Hz)
// plot_signal.py draws them beside SciPy's results.

#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/frequency_response.hpp"
#include "zel/signal/savgol_filter.hpp"

namespace zs = zel::signal;

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const double fs = 1000.0;

  const auto notch = zs::butter_sos(8, std::vector<double>{45.0, 55.0}, zs::BandType::bandstop, fs);
  const auto r = zs::sosfreqz(notch, 2048, false, fs);
  if (FILE* f = std::fopen((dir + "/response.csv").c_str(), "w")) {
    std::fprintf(f, "f_hz,magnitude,phase_rad\n");
    for (std::size_t i = 0; i < r.w.size(); ++i)
      std::fprintf(f, "%.17g,%.17g,%.17g\n", r.w[i], std::abs(r.h[i]), std::arg(r.h[i]));
    std::fclose(f);
  }

  // A 2 Hz sine with a 7 Hz overtone and Gaussian noise of sd 0.3, 2 s at 1 kHz.
  const std::size_t n = 2000;
  std::mt19937_64 rng(18);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::vector<double> t(n), x(n);
  for (std::size_t i = 0; i < n; ++i) {
    t[i] = static_cast<double>(i) / fs;
    x[i] = std::sin(2 * M_PI * 2.0 * t[i]) + 0.3 * std::sin(2 * M_PI * 7.0 * t[i]) + noise(rng);
  }
  const auto sg = zs::savgol_filter(x, 51, 3);
  const auto lp = zs::butter_sos(4, std::vector<double>{20.0}, zs::BandType::lowpass, fs);
  const auto ff = zs::sosfiltfilt(lp, x);
  if (FILE* f = std::fopen((dir + "/smoothing.csv").c_str(), "w")) {
    std::fprintf(f, "t_s,noisy,savgol,sosfiltfilt\n");
    for (std::size_t i = 0; i < n; ++i)
      std::fprintf(f, "%.17g,%.17g,%.17g,%.17g\n", t[i], x[i], sg[i], ff[i]);
    std::fclose(f);
  }
  std::printf("wrote %s/response.csv and %s/smoothing.csv\n", dir.c_str(), dir.c_str());
  return 0;
}
