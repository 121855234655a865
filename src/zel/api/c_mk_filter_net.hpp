#pragma once
/// CMkFilterNet: a designed recursive filter that runs over blocks of samples and keeps its input
/// and output history from one block to the next.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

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

namespace detail {

/// Truncation toward zero into the int32 range; beyond it the nearest bound, NaN gives 0.
inline std::int32_t ToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

/// Direct-form recursion of order M over coefficients a[0..M], b[0..M]:
///   out[n] = (a[0]·in[n] + Σ_{k=1..M} (a[k]·in[n−k] − b[k]·out[n−k])) / b[0],
/// accumulated as acc = x·a[0]; acc = (a[k]·in[n−k] + acc) − b[k]·out[n−k] for k = 1..M;
/// acc / b[0]. The history holds doubles (inputs and unconverted outputs), so the double and int32
/// blocks share it. M = 0 is the pure gain a[0] / b[0].
class DirectFormFilter {
 public:
  /// Takes a[0..M] and b[0..M], M = min(a.size(), b.size()) − 1, and clears the history.
  /// Throws std::invalid_argument when either is empty.
  void Assign(const std::vector<double>& a, const std::vector<double>& b);
  /// Sets every history entry to 0.
  void Clear();
  /// Recursion length M.
  std::size_t Order() const { return order_; }

  /// Filters one block; the history advances by data.size() samples.
  std::vector<double> Apply(const std::vector<double>& data);
  /// As above; each output is truncated toward zero and saturated to the int32 range, NaN to 0.
  std::vector<std::int32_t> Apply(const std::vector<std::int32_t>& data);

 private:
  template <typename In, typename Out>
  std::vector<Out> Run(const std::vector<In>& data);

  double a0_ = 1;
  double b0_ = 1;
  std::size_t order_ = 0;
  // taps_[2k], taps_[2k+1] = a[k+1], b[k+1] for k = 0..M−1.
  std::vector<double> taps_;
  // Doubled ring of (input, output) pairs: pair i sits at [2i] and [2i+1] and is mirrored at pair
  // i + M. The M pairs from pos_ on are the history most recent first, always contiguous.
  std::vector<double> history_;
  std::size_t pos_ = 0;
};

}  // namespace detail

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
  /// "Be", "Bu", "Ch" or "Re"; any other value fails a debug assertion and yields "".
  static std::string ConvertFilterType(EnFilterTypeNet ft);
  void Design(EnFilterTypeNet ft, const char* passtype, int order, double value, double alpha1,
              double alpha2);

  bool configured_ = false;
  // The design's coefficients (numerator a = xcoeffs, denominator b = ycoeffs) and the history.
  detail::DirectFormFilter filter_;
};

}  // namespace Qor::ZelLib
