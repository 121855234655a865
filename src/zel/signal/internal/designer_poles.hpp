#pragma once
// The one place where the signal layer calls into the recursive-filter designer: its
// Butterworth and Chebyshev prototypes, its Bessel table, prewarping, band transforms and
// bilinear map, and its resonator geometry. Everything here works on validated arguments
// (orders 1..32, corners in (0, 1/2) of the sample rate, ripple giving a finite factor).

#include <complex>
#include <span>
#include <vector>

#include "zel/signal/types.hpp"

namespace zel::signal::detail {

using Complex = std::complex<double>;

/// Largest order the designer's prototypes hold (its 32-pole admission limit).
inline constexpr int kDesignerMaxOrder = 32;

/// Left-half-plane Butterworth poles of unit cutoff, in the designer's order: by angle from just
/// above +j towards -j.
std::vector<Complex> butterworth_prototype(int order);

/// The Butterworth poles with re scaled by sinh(y) and im by cosh(y),
/// y = asinh(1 / sqrt(10^(rp/10) - 1)) / order: equal ripple of rp dB in the passband.
std::vector<Complex> chebyshev1_prototype(int order, double rp);

/// The designer's tabulated Bessel poles (3 dB at 1 rad/s), orders 1..10, conjugates expanded:
/// empty for any other order.
std::vector<Complex> designer_bessel_poles(int order);

/// A design after the band transform (analog, in the designer's units: s with the bilinear map
/// z = (2 + s) / (2 - s)) and after the bilinear map (digital).
struct MappedDesign {
  std::vector<Complex> analog_zeros;
  std::vector<Complex> analog_poles;
  std::vector<Complex> digital_zeros;  ///< filled up with z = -1 to the pole count
  std::vector<Complex> digital_poles;
  double w1 = 0;  ///< prewarped corners, 2 tan(pi alpha)
  double w2 = 0;
};

/// Prewarps alpha1, alpha2 (fractions of the sample rate; alpha2 read by the band shapes only)
/// with the designer's prewarp, applies the designer's low-pass or high-pass transform (or, for
/// the band shapes, the band split by the stable quadratic formula) and the designer's bilinear
/// map.
MappedDesign transform_and_map(std::span<const Complex> prototype, BandType band, double alpha1,
                               double alpha2);

/// The designer's mkfilter poles for a classical family (digital, after its prototype, band
/// transform and bilinear map), for comparisons: family 'B' Butterworth, 'C' Chebyshev (ripple
/// rp dB > 0), 'E' Bessel (orders 1..10).
std::vector<Complex> designer_digital_poles(char family, int order, BandType band, double rp,
                                            double alpha1, double alpha2);

/// The resonator kinds of the designer.
enum class ResonatorKind { bandpass, bandstop, allpass };

/// A resonator's two zeros and two poles (upper pole first), placed at theta = 2 pi alpha with
/// pole radius exp(-theta / (2 q)); the band-pass pole angle is bisected until the response at
/// theta has zero phase. `converged` is false when 50 bisection passes did not reach it.
struct ResonatorRoots {
  Complex zeros[2];
  Complex poles[2];
  bool converged = false;
};

ResonatorRoots resonator_roots(ResonatorKind kind, double alpha, double q);

}  // namespace zel::signal::detail
