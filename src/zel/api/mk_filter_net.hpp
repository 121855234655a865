#pragma once
/// mkFilterNet: the public entry to recursive-filter design and coefficient packaging. Every
/// method is static and keeps no state; output arrays are assigned fresh.

#include <cstdint>
#include <string>
#include <vector>

namespace Qor::ZelLib {

class mkFilterNet {
 public:
  // Design.

  /// Designs a filter (see the core mkfilter for the codes and the coefficient layout) and
  /// returns the number of coefficients; xcoeffs and ycoeffs get exactly that many values.
  /// Never throws for any argument: diagnostics go to standard error.
  static int mkfilter(const std::string& filtertype, double value, const std::string& passtype,
                      int order, double alpha1, double alpha2, std::vector<double>& xcoeffs,
                      std::vector<double>& ycoeffs);

  /// RC section with Amplification = (R1 + R2) / R2; two coefficients each, returns 2.
  static int mkfilter_QOR(int SamplesPerSecond, double R1, double R2, double C, double Correction,
                          std::vector<double>& xcoeffs, std::vector<double>& ycoeffs);

  /// RC section 1 + (Amplification - 1) x (one-pole low-pass); two coefficients each, returns 2.
  static int mkfilter_QOR(int SamplesPerSecond, double R1, double R2, double C,
                          double Amplification, double Correction, std::vector<double>& xcoeffs,
                          std::vector<double>& ycoeffs);

  /// 1 - Frequency 6.2832 / SamplesPerSecond.
  static double mkfilter_highpass_coeff(int SamplesPerSecond, double Frequency);

  // Packaging.

  /// 2n values: xcoeffs[0 .. n-1], then ycoeffs[0 .. n-1]. Throws
  /// System::IndexOutOfRangeException for an empty input, n <= 0, or n beyond either input.
  static void mkfilter_coef_in_one_set(int n, const std::vector<double>& xcoeffs,
                                       const std::vector<double>& ycoeffs,
                                       std::vector<double>& out_coeffs);

  /// 2n + 1 values: scale, then the 2n values above. Throws System::IndexOutOfRangeException for
  /// an empty input, a negative n, or n beyond either input.
  static void mkfilter_scale_coef_in_one_set(int n, double scale,
                                             const std::vector<double>& xcoeffs,
                                             const std::vector<double>& ycoeffs,
                                             std::vector<double>& out_coeffs);

  /// One 16-bit integer per coefficient, the largest magnitude scaled to +-maxvalue. Throws
  /// System::IndexOutOfRangeException for an empty input.
  static void mkfilter_normalize_coeffs_short(short maxvalue, const std::vector<double>& coeffs,
                                              std::vector<std::int16_t>& out_coeffs);

  /// One 32-bit integer per coefficient, the largest magnitude scaled to +-maxvalue. Throws
  /// System::IndexOutOfRangeException for an empty input.
  static void mkfilter_normalize_coeffs_int(int maxvalue, const std::vector<double>& coeffs,
                                            std::vector<std::int32_t>& out_coeffs);

  /// The leading scale times maxvalue, then the remaining coefficients normalised among
  /// themselves. Throws System::IndexOutOfRangeException for an empty input.
  static void mkfilter_normalize_scale_coeffs_int(int maxvalue, const std::vector<double>& coeffs,
                                                  std::vector<std::int32_t>& out_coeffs);
};

}  // namespace Qor::ZelLib
