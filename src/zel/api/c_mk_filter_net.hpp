#pragma once
/// CMkFilterNet: a designed recursive filter that runs over blocks of samples and keeps its input
/// and output history from one block to the next.

#include <cstdint>
#include <string>
#include <vector>

#include "zel/filter/direct_form.hpp"

namespace Qor::ZelLib {

/// Filter family of a CMkFilterNet design.
enum class EnFilterTypeNet : std::int32_t {
  Bessel = 0,
  Butterworth = 1,
  Chebyshev = 2,
  Resonator = 3
};

/// Band shape. No method takes it: the set-up method called selects the band shape.
enum class EnFilterPassTypeNet : std::int32_t { HighPass = 0, LowPass = 1, Bandstop = 2 };

/// A recursive filter designed from a family, an order, a ripple or quality factor and corner
/// frequencies in hertz with a sample rate; it filters blocks of double or int32 samples with one
/// shared history. Use from one thread at a time.
class CMkFilterNet {
 public:
  CMkFilterNet() = default;

  /// Sets every history entry to 0, keeping the coefficients. Does nothing before a set-up.
  void Reset();
  /// Designs a high-pass of the given order with its corner at cornerFrequency / sampleRate and
  /// clears the history. ripple_dB: Chebyshev ripple in dB (negative), resonator quality factor.
  void SetHighPass(EnFilterTypeNet ft, int order, double ripple_dB, double cornerFrequency,
                   int sampleRate);
  /// As SetHighPass, for a low-pass.
  void SetLowPass(EnFilterTypeNet ft, int order, double ripple_dB, double cornerFrequency,
                  int sampleRate);
  /// Designs a band-stop between cornerFrequency1 and cornerFrequency2 (hertz) and clears the
  /// history.
  void SetBandstop(EnFilterTypeNet ft, int order, double ripple_dB, double cornerFrequency1,
                   double cornerFrequency2, int sampleRate);

  /// Filters one block of int32 samples; outputs are truncated toward zero and saturated to the
  /// int32 range, NaN to 0. Throws std::logic_error before any set-up.
  std::vector<std::int32_t> Apply(const std::vector<std::int32_t>& data);
  /// Filters one block of samples. Throws std::logic_error before any set-up.
  std::vector<double> Apply(const std::vector<double>& data);

 private:
  /// A family as the designer knows it: its flag and its two-letter code.
  struct FamilyCode {
    unsigned flag;
    const char* code;
  };
  /// Bessel "Be", Butterworth "Bu", Chebyshev "Ch", Resonator "Re"; any other value fails a
  /// debug assertion and yields flag 0 with the empty code.
  static FamilyCode ConvertFilterType(EnFilterTypeNet ft);
  /// Designs with the designer's pass flag and code of the band shape; method names the set-up
  /// call in the trace assertion of a code pair that is not a design.
  void Design(EnFilterTypeNet ft, unsigned pass_flag, const char* pass_code, const char* method,
              int order, double value, double alpha1, double alpha2);

  bool configured_ = false;
  // The design's coefficients (numerator a = xcoeffs, denominator b = ycoeffs) and the history.
  zel::filter::DirectFormFilter filter_;
};

}  // namespace Qor::ZelLib
