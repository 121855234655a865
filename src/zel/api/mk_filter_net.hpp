#pragma once
/// mkFilterNet: the public entry to recursive-filter design and coefficient packaging. Every
/// method is static and keeps no state; output arrays are assigned fresh.

#include <cstdint>
#include <string>
#include <vector>

namespace Qor::ZelLib {

/// Static design and packaging calls over the core designer. Design diagnostics are "mkfilter: "
/// lines on standard error, or collected by a zel::filter::ScopedDiagnosticCapture on the calling
/// thread. No numeric argument is range-checked: frequencies outside (0, 0.5), a zero sample rate
/// or resistance give IEEE infinities or NaN in the coefficients, not an exception. Every method
/// may throw std::bad_alloc when its output arrays cannot be allocated; the outputs are then
/// unchanged.
class mkFilterNet {
 public:
  // Design.

  /// Designs a filter and returns the number of coefficients N + 1; xcoeffs and ycoeffs are
  /// replaced by arrays of exactly that many values, with
  ///   H(z) = sum xcoeffs[k] z^-k / sum ycoeffs[k] z^-k,  ycoeffs[0] = 1.
  /// filtertype "Be" (order 1 ... 10), "Bu", "Ch", "Re" (resonator, order ignored, N = 2) or "Pi"
  /// (N = 1); passtype "Lp", "Hp", "Bp", "Bs", or "Ap" (resonator only). Only the exact two
  /// characters count: a text with anything after them, an embedded NUL included, is no code.
  /// value: Chebyshev ripple in dB (negative: -0.5 asks for 0.5 dB), resonator quality factor (0
  /// for infinite). alpha1, alpha2: corner frequencies as fractions of the sample rate; alpha2
  /// is read by "Bp" and "Bs" only. The gain is 1 at dc ("Lp", "Bs", "Ap"), at Nyquist ("Hp"),
  /// or at the mean of alpha1 and alpha2 ("Bp", not the peak of the response). A prototype keeps
  /// at most 32 poles, so N is at most 64; orders beyond the cap write "coeff ... is not real"
  /// lines. A pair that is not a design (an unknown or misspelled code, "Re" with "Lp" or "Hp",
  /// "Ap" without "Re"), a Bessel order above 10 and a negative order give the empty design
  /// (returns 1, xcoeffs = ycoeffs = {1}) with one diagnostic line; order 0 gives it silently.
  /// "Pi" with "Lp" or "Bs" is normalised at its own pole, so every xcoeffs value is NaN.
  /// Throws nothing but std::bad_alloc.
  static int mkfilter(const std::string& filtertype, double value, const std::string& passtype,
                      int order, double alpha1, double alpha2, std::vector<double>& xcoeffs,
                      std::vector<double>& ycoeffs);

  /// RC section with Amplification = (R1 + R2) / R2; two coefficients each, returns 2. Throws
  /// nothing but std::bad_alloc.
  static int mkfilter_QOR(int SamplesPerSecond, double R1, double R2, double C, double Correction,
                          std::vector<double>& xcoeffs, std::vector<double>& ycoeffs);

  /// RC section 1 + (Amplification - 1) x (one-pole low-pass of unit dc gain), with
  /// k = (1 / ((R1 + R2) C)) Correction and the pole at 1 - k / SamplesPerSecond; two
  /// coefficients each, returns 2. Throws nothing but std::bad_alloc.
  static int mkfilter_QOR(int SamplesPerSecond, double R1, double R2, double C,
                          double Amplification, double Correction, std::vector<double>& xcoeffs,
                          std::vector<double>& ycoeffs);

  /// 1 - Frequency 6.2832 / SamplesPerSecond: the factor is a four-decimal 2 pi, not the full
  /// constant. Throws nothing.
  static double mkfilter_highpass_coeff(int SamplesPerSecond, double Frequency);

  // Packaging.

  /// 2n values: xcoeffs[0 .. n-1], then ycoeffs[0 .. n-1]. Throws
  /// System::IndexOutOfRangeException for an empty input, n <= 0, or n beyond either input
  /// (out_coeffs unchanged).
  static void mkfilter_coef_in_one_set(int n, const std::vector<double>& xcoeffs,
                                       const std::vector<double>& ycoeffs,
                                       std::vector<double>& out_coeffs);

  /// 2n + 1 values: scale, then the 2n values above; n = 0 gives {scale}. Throws
  /// System::IndexOutOfRangeException for an empty input, a negative n, or n beyond either input
  /// (out_coeffs unchanged).
  static void mkfilter_scale_coef_in_one_set(int n, double scale,
                                             const std::vector<double>& xcoeffs,
                                             const std::vector<double>& ycoeffs,
                                             std::vector<double>& out_coeffs);

  /// One 16-bit integer per coefficient: the low 16 bits of the int32 normalisation below (so
  /// maxvalue -32768 turns the largest negative coefficient into +32768, which wraps to -32768).
  /// Throws System::IndexOutOfRangeException for an empty input.
  static void mkfilter_normalize_coeffs_short(short maxvalue, const std::vector<double>& coeffs,
                                              std::vector<std::int16_t>& out_coeffs);

  /// One 32-bit integer per coefficient, rint(maxvalue (c / m)) with m the largest magnitude, so
  /// the largest becomes +-maxvalue; rounding follows the current mode. All zeros or NaN give
  /// zeros, a NaN quotient gives 0, a result beyond the int32 range saturates. Throws
  /// System::IndexOutOfRangeException for an empty input.
  static void mkfilter_normalize_coeffs_int(int maxvalue, const std::vector<double>& coeffs,
                                            std::vector<std::int32_t>& out_coeffs);

  /// rint(maxvalue coeffs[0]) (the leading scale in units of maxvalue, not normalised), then the
  /// remaining coefficients normalised among themselves as above. Throws
  /// System::IndexOutOfRangeException for an empty input.
  static void mkfilter_normalize_scale_coeffs_int(int maxvalue, const std::vector<double>& coeffs,
                                                  std::vector<std::int32_t>& out_coeffs);
};

}  // namespace Qor::ZelLib
