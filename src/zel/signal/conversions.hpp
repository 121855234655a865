#pragma once
/// Conversions between the forms of a linear system: transfer function (b, a), zeros/poles/gain
/// and second-order sections, with the roots of polynomials they need. zpk2tf and zpk2sos are
/// in design.hpp. Every function throws std::invalid_argument for a bad argument (a non-finite
/// coefficient, an all-zero denominator) and zel::numeric_error where the result would not be
/// finite or the roots cannot be found.

#include <array>
#include <complex>
#include <span>
#include <vector>

#include "zel/signal/design.hpp"
#include "zel/signal/types.hpp"

namespace zel::signal {

/// Zeros, poles and a complex gain: the form of a system with complex coefficients.
struct ComplexZpk {
  std::vector<std::complex<double>> z;
  std::vector<std::complex<double>> p;
  std::complex<double> k = 1.0;
};

/// Complex transfer-function coefficients, descending powers.
struct ComplexBa {
  std::vector<std::complex<double>> b;
  std::vector<std::complex<double>> a;
};

/// A second-order section of complex coefficients {b0, b1, b2, a0, a1, a2}.
using ComplexSection = std::array<std::complex<double>, 6>;

/// Roots of c[0] x^n + c[1] x^(n-1) + ... + c[n] (descending powers): leading zero coefficients
/// are dropped, trailing zeros give roots at 0, the rest are found by the Aberth-Ehrlich
/// iteration (closed forms for degrees 1 and 2), with the roots of a real polynomial made exact
/// conjugate pairs. Throws std::invalid_argument for a non-finite coefficient.
std::vector<std::complex<double>> roots(std::span<const double> c);

/// Zeros, poles and gain of b(s) / a(s) (or of z): leading zeros of b and a dropped, b and a
/// divided by a's leading coefficient, k = b[0] / a[0]; an all-zero b gives k = 0 and no zeros.
Zpk tf2zpk(std::span<const double> b, std::span<const double> a);

/// Second-order sections of b / a: zpk2sos(tf2zpk(b, a), pairing, analog).
std::vector<Section> tf2sos(std::span<const double> b, std::span<const double> a,
                            Pairing pairing = Pairing::nearest, bool analog = false);

/// The product of the sections as one transfer function (numerators and denominators
/// multiplied out; nothing trimmed).
Ba sos2tf(std::span<const Section> sos);

/// Zeros, poles and gain of sections: two zeros and two poles per section (a first-order
/// section's missing root is 0), k the product of the sections' leading-coefficient ratios.
Zpk sos2zpk(std::span<const Section> sos);

/// Roots of a complex polynomial (descending powers): as the real overload where every
/// coefficient is real (exact conjugate pairs), otherwise degree 1 and 2 in closed form and
/// higher by the Aberth-Ehrlich iteration.
std::vector<std::complex<double>> roots(std::span<const std::complex<double>> c);

/// tf2zpk of complex coefficients: complex roots and gain k = b[0] / a[0].
ComplexZpk tf2zpk(std::span<const std::complex<double>> b, std::span<const std::complex<double>> a);

/// tf2sos of complex coefficients whose system has real sections: the gain must be real and the
/// roots conjugate pairs (std::invalid_argument otherwise).
std::vector<Section> tf2sos(std::span<const std::complex<double>> b,
                            std::span<const std::complex<double>> a,
                            Pairing pairing = Pairing::nearest, bool analog = false);

/// sos2tf of complex sections.
ComplexBa sos2tf(std::span<const ComplexSection> sos);

/// sos2zpk of complex sections: two zeros and two poles per section, complex gain.
ComplexZpk sos2zpk(std::span<const ComplexSection> sos);

/// zpk2tf without conjugate pairing: b = k poly(z), a = poly(p), complex. Throws
/// std::invalid_argument for a non-finite root or gain and zel::numeric_error where a
/// coefficient is not finite.
ComplexBa zpk2tf(const ComplexZpk& zpk);

}  // namespace zel::signal
