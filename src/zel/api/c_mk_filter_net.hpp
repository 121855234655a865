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
/// shared history, so a long signal can be fed in pieces. Use from one thread at a time.
///
/// Design diagnostics are "mkfilter: " lines on standard error (or collected by a
/// zel::filter::ScopedDiagnosticCapture on the calling thread); no argument is range-checked, so
/// bad numbers (a zero sampleRate, a corner at or above the Nyquist frequency, a ripple that is
/// not negative) give NaN or meaningless coefficients rather than an exception. Failed
/// assertions go to the handler of System::Diagnostics (by default one line on standard error)
/// and the method carries on; an exception thrown by a caller's handler leaves the method, and a
/// set-up then leaves the object as it was.
class CMkFilterNet {
 public:
  /// An object with no filter: Apply throws until a set-up. Throws nothing.
  CMkFilterNet() = default;

  /// Sets every history entry to 0, keeping the coefficients. Does nothing before a set-up.
  /// Throws nothing.
  void Reset();

  /// Designs a high-pass of the given order with its corner at cornerFrequency / sampleRate (a
  /// fraction of the sample rate) and clears the history, replacing any earlier design.
  /// ripple_dB is the Chebyshev ripple in dB and must be negative (-0.5 asks for 0.5 dB; 0 or
  /// more gives NaN coefficients and a diagnostic line), the resonator's quality factor, and is
  /// ignored by Bessel and Butterworth. The recursion length M is the order, at most 32 (a higher
  /// order keeps 32 poles and writes "coeff ... is not real" lines); order 0 is the pure gain 1.
  /// A Bessel order above 10 or a negative order designs nothing: one diagnostic line, and the
  /// filter passes its input unchanged. Resonator has no high-pass: one diagnostic line, the
  /// trace assertion fails, and the filter passes its input unchanged; so for a value outside
  /// EnFilterTypeNet, after a failed debug assertion. Throws std::bad_alloc when the history
  /// cannot be allocated; on any throw the object keeps its earlier design and history.
  void SetHighPass(EnFilterTypeNet ft, int order, double ripple_dB, double cornerFrequency,
                   int sampleRate);

  /// As SetHighPass, for a low-pass, with unit gain at dc.
  void SetLowPass(EnFilterTypeNet ft, int order, double ripple_dB, double cornerFrequency,
                  int sampleRate);

  /// Designs a band-stop between cornerFrequency1 and cornerFrequency2 (hertz, divided by
  /// sampleRate) with unit gain at dc and clears the history. The classical families give
  /// M = 2 order (at most 64); Resonator gives a notch at cornerFrequency1 with M = 2 whatever
  /// the order, ripple_dB its quality factor (0 for infinite). Diagnostics, assertions and
  /// exceptions as for SetHighPass (Resonator is a band-stop design, so it does not assert).
  void SetBandstop(EnFilterTypeNet ft, int order, double ripple_dB, double cornerFrequency1,
                   double cornerFrequency2, int sampleRate);

  /// Filters one block of int32 samples and returns as many outputs; each output is truncated
  /// toward zero and saturated to the int32 range, NaN to 0. The history keeps the unconverted
  /// doubles and is shared with the double overload, so the two can be mixed. Throws
  /// std::logic_error before any set-up, and std::bad_alloc when the output cannot be allocated
  /// (the history is then unchanged).
  std::vector<std::int32_t> Apply(const std::vector<std::int32_t>& data);

  /// Filters one block of samples and returns as many outputs; an empty block returns an empty
  /// array and leaves the history alone. NaN coefficients make every output NaN. Throws
  /// std::logic_error before any set-up, and std::bad_alloc when the output cannot be allocated
  /// (the history is then unchanged).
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
