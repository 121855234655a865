#pragma once
/// Plain records of the modern filtering layer: second-order sections, zeros/poles/gain and
/// transfer-function coefficients.

#include <array>
#include <complex>
#include <vector>

namespace zel::signal {

/// One second-order section {b0, b1, b2, a0, a1, a2}:
///   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), with a0 = 1 when filtering.
using Section = std::array<double, 6>;

/// Zeros, poles and gain: H(z) = k prod (z - z_i) / prod (z - p_i).
struct Zpk {
  std::vector<std::complex<double>> z;
  std::vector<std::complex<double>> p;
  double k = 1.0;
};

/// Transfer-function coefficients in descending powers of z, with a[0] the leading
/// denominator coefficient: H(z) = sum b[i] z^-i / sum a[i] z^-i.
struct Ba {
  std::vector<double> b;
  std::vector<double> a;
};

/// The band shape of a design.
enum class BandType { lowpass, highpass, bandpass, bandstop };

}  // namespace zel::signal
