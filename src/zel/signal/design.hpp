#pragma once
/// Recursive-filter design: Butterworth, Chebyshev type I and II, elliptic and Bessel low-pass,
/// high-pass, band-pass and band-stop filters, analog or digital by the bilinear transform with
/// prewarped corners; notch, peak and comb filters; the designer's resonators; conversion of
/// zeros/poles/gain to second-order sections and to transfer-function coefficients.
///
/// Digital corner frequencies `Wn` are fractions of the Nyquist frequency, in (0, 1), or, when
/// `fs` is given, in the units of `fs` and in (0, fs/2); analog corners are in rad/s. Low-pass and
/// high-pass take one corner, band-pass and band-stop two, increasing. The gains follow the analog
/// prototypes: unit gain at dc for low-pass and band-stop, at Nyquist for high-pass, at the
/// geometric centre of the prewarped band for band-pass (a Chebyshev filter of even order peaks at
/// 1 and starts at 10^(-rp/20)). Every function throws std::invalid_argument naming the argument
/// and its value for a bad argument, and zel::numeric_error when the design cannot be represented
/// faithfully in double precision (a pole rounded onto the unit circle, a gain that under- or
/// overflows, a transfer function whose response departs from its factored form).

#include <complex>
#include <optional>
#include <span>
#include <vector>

#include "zel/signal/types.hpp"

namespace zel::signal {

/// Largest order of every design: bounds the memory a design takes (a band design of this order
/// holds 2 kMaxDesignOrder poles).
inline constexpr int kMaxDesignOrder = 100000;
/// Largest order of bessel: beyond it the zeros of the Bessel polynomial need more than the
/// 128 digits its evaluation is carried in (order 200 takes about 0.7 s).
inline constexpr int kMaxBesselOrder = 200;
/// Orders whose Bessel poles are the roots of the reverse Bessel polynomial in double-double
/// evaluation (beyond it that evaluation loses them to cancellation; higher orders find the
/// zeros of the forward polynomial instead).
inline constexpr int kBesselDoubleDoubleOrder = 30;

/// Normalisation of the Bessel prototype: `phase` (phase response asymptotic to a Butterworth
/// filter of the same order; the default), `delay` (group delay 1 s at dc before the frequency
/// transform), `mag` (-3 dB at the corner).
enum class BesselNorm { phase, delay, mag };

/// Pairing of poles with zeros in zpk2sos: `nearest` pads an odd system with a pole and a zero
/// at the origin; `keep_odd` keeps one first-order section; `minimal` adds no roots at the
/// origin (sections of fewer zeros than poles; the only pairing of analog systems).
enum class Pairing { nearest, keep_odd, minimal };

/// The families of iirfilter.
enum class FilterType { butter, cheby1, cheby2, ellip, bessel };

/// The settings of iirfilter beyond order, corners and band: ripple rp (dB, cheby1 and ellip),
/// attenuation rs (dB, cheby2 and ellip), the Bessel normalisation, analog (corners in rad/s,
/// no bilinear map) or digital (corners as for butter), the sample rate of a digital design,
/// and the function name used in error messages.
struct IirOptions {
  double rp = 0.0;
  double rs = 0.0;
  BesselNorm norm = BesselNorm::phase;
  bool analog = false;
  std::optional<double> fs = std::nullopt;
  const char* caller = "iirfilter";
};

/// Filter of the family `ftype`, order 0..kMaxDesignOrder (Bessel 0..kMaxBesselOrder), as zeros,
/// poles and gain: the analog prototype, the frequency transform to the prewarped corners
/// (analog: the corners themselves, > 0 rad/s) and, digital, the bilinear map with fs = 2.
/// Throws std::invalid_argument for a bad argument (fs given for an analog design among them)
/// and zel::numeric_error when the design cannot be represented in double precision.
Zpk iirfilter(int N, std::span<const double> Wn, FilterType ftype,
              BandType btype = BandType::lowpass, const IirOptions& options = {});
/// iirfilter's design as second-order sections (nearest pairing; minimal for analog designs).
std::vector<Section> iirfilter_sos(int N, std::span<const double> Wn, FilterType ftype,
                                   BandType btype = BandType::lowpass,
                                   const IirOptions& options = {});
/// iirfilter's design as transfer-function coefficients, refused as butter_ba's (analog designs
/// checked along the imaginary axis at 0, the corners and every pole's modulus).
Ba iirfilter_ba(int N, std::span<const double> Wn, FilterType ftype,
                BandType btype = BandType::lowpass, const IirOptions& options = {});

/// Chebyshev type II filter with the stopband rs > 0 dB down from the passband.
Zpk cheby2(int N, double rs, std::span<const double> Wn, BandType btype = BandType::lowpass,
           std::optional<double> fs = std::nullopt);
/// Elliptic filter with passband ripple rp > 0 dB and stopband rs > rp dB down.
Zpk ellip(int N, double rp, double rs, std::span<const double> Wn,
          BandType btype = BandType::lowpass, std::optional<double> fs = std::nullopt);

/// Second-order notch (`iirnotch`: unit gain away from w0, zero at w0) and peak (`iirpeak`: unit
/// gain at w0) filters of quality factor Q = w0 / bandwidth (-3 dB), w0 a fraction of Nyquist in
/// [0, 1] or in the units of fs (default 2) in [0, fs/2]. Throws std::invalid_argument for a
/// bad argument (Q must be positive and finite) and zel::numeric_error for a non-finite result.
Ba iirnotch(double w0, double Q, double fs = 2.0);
Ba iirpeak(double w0, double Q, double fs = 2.0);

/// Comb filter of N = fs / w0 teeth (fs a multiple of w0 to 1e-14 relative, w0 in (0, fs/2),
/// N <= kMaxCombOrder): notches (or peaks) at the multiples of w0, of quality factor Q; with
/// `pass_zero` the notches (peaks) sit between the multiples instead.
enum class CombType { notch, peak };
inline constexpr int kMaxCombOrder = 1 << 24;
Ba iircomb(double w0, double Q, CombType ftype = CombType::notch, double fs = 2.0,
           bool pass_zero = false);

/// Analog low-pass prototypes of unit corner (1 rad/s) as zeros, poles and gain, order >= 0.
Zpk buttap(int N);
Zpk cheb1ap(int N, double rp);
Zpk cheb2ap(int N, double rs);
Zpk ellipap(int N, double rp, double rs);
Zpk besselap(int N, BesselNorm norm = BesselNorm::phase);

/// Analog frequency transforms of a low-pass system of unit corner: s -> s / wo (low-pass of
/// corner wo), s -> wo / s (high-pass), s -> (s^2 + wo^2) / (s bw) (band-pass of centre wo and
/// width bw), s -> s bw / (s^2 + wo^2) (band-stop). The system needs as many poles as zeros
/// or more; wo and bw positive and finite.
Zpk lp2lp_zpk(const Zpk& lowpass, double wo);
Zpk lp2hp_zpk(const Zpk& lowpass, double wo);
Zpk lp2bp_zpk(const Zpk& lowpass, double wo, double bw);
Zpk lp2bs_zpk(const Zpk& lowpass, double wo, double bw);
/// Bilinear map s = 2 fs (z - 1) / (z + 1) of an analog system; zeros at infinity go to z = -1.
Zpk bilinear_zpk(const Zpk& analog, double fs);

/// Butterworth filter of order 0..kMaxDesignOrder as zeros, poles and gain.
Zpk butter(int N, std::span<const double> Wn, BandType btype = BandType::lowpass,
           std::optional<double> fs = std::nullopt);

/// Chebyshev type I filter of order 0..kMaxDesignOrder with passband ripple rp > 0 dB.
Zpk cheby1(int N, double rp, std::span<const double> Wn, BandType btype = BandType::lowpass,
           std::optional<double> fs = std::nullopt);

/// Bessel filter of order 0..kMaxBesselOrder; its analog poles are the roots of the reverse Bessel
/// polynomial, normalised by `norm`.
Zpk bessel(int N, std::span<const double> Wn, BandType btype = BandType::lowpass,
           BesselNorm norm = BesselNorm::phase, std::optional<double> fs = std::nullopt);

/// The designs above as second-order sections (zpk2sos with `nearest` pairing).
std::vector<Section> butter_sos(int N, std::span<const double> Wn,
                                BandType btype = BandType::lowpass,
                                std::optional<double> fs = std::nullopt);
std::vector<Section> cheby1_sos(int N, double rp, std::span<const double> Wn,
                                BandType btype = BandType::lowpass,
                                std::optional<double> fs = std::nullopt);
std::vector<Section> bessel_sos(int N, std::span<const double> Wn,
                                BandType btype = BandType::lowpass,
                                BesselNorm norm = BesselNorm::phase,
                                std::optional<double> fs = std::nullopt);

/// The designs above as transfer-function coefficients. High orders with clustered poles lose
/// their response in this form: where the expanded polynomials no longer reproduce the factored
/// response to 1e-6 of its largest value (checked at dc, Nyquist, the band centre and every
/// pole angle), numeric_error is thrown; use the sections instead.
Ba butter_ba(int N, std::span<const double> Wn, BandType btype = BandType::lowpass,
             std::optional<double> fs = std::nullopt);
Ba cheby1_ba(int N, double rp, std::span<const double> Wn, BandType btype = BandType::lowpass,
             std::optional<double> fs = std::nullopt);
Ba bessel_ba(int N, std::span<const double> Wn, BandType btype = BandType::lowpass,
             BesselNorm norm = BesselNorm::phase, std::optional<double> fs = std::nullopt);

/// Analog Bessel prototype poles of order 1..kMaxBesselOrder: the roots of the reverse Bessel
/// polynomial
/// theta_N(s) = sum_k (2N - k)! / (2^(N-k) k! (N - k)!) s^k, scaled by `norm`, sorted by
/// decreasing imaginary part, found by the Aberth-Ehrlich iteration on theta_N evaluated in
/// double-double arithmetic (orders up to kBesselDoubleDoubleOrder; above, as the reciprocals
/// of the zeros of the forward polynomial y_N). The gain of the prototype is prod(-p) (unit gain
/// at dc). Throws std::invalid_argument for N outside 1..kMaxBesselOrder, zel::numeric_error if
/// the iteration fails.
std::vector<std::complex<double>> bessel_prototype_poles(int N, BesselNorm norm);

/// The designer's second-order resonators as one section, at frequency `f0` (fraction of
/// Nyquist in (0, 1), or in the units of fs in (0, fs/2)) with quality factor Q > 0: band-pass
/// (zeros at dc and Nyquist, unit gain at f0), band-stop (zeros on the unit circle at f0, unit
/// gain at dc) and all-pass (zeros mirrored from the poles, unit magnitude). Throws
/// numeric_error when the pole-angle search does not converge.
enum class ResonatorType { bandpass, bandstop, allpass };
Section resonator_sos(ResonatorType type, double f0, double Q,
                      std::optional<double> fs = std::nullopt);

/// Second-order sections of a system given by zeros, poles and gain, with the pairing and the
/// section order of the reference implementation: the poles closest to the unit circle go
/// last, each paired with its nearest zeros; the gain goes into the first section. Complex
/// roots must come in conjugate pairs (to 100 eps relative); an empty system gives the single
/// section {k, 0, 0, 1, 0, 0}. Throws std::invalid_argument for unpaired complex roots, a
/// non-finite root or gain, and for `keep_odd` input where no real zero is left for the odd
/// pole.
/// Throws zel::numeric_error where a section's coefficients overflow.
/// Analog systems (`analog`, minimal pairing only) place the poles nearest the imaginary axis
/// last; an empty analog system gives {0, 0, k, 0, 0, 1}. Minimal pairing needs at least as
/// many poles as zeros.
std::vector<Section> zpk2sos(const Zpk& zpk, Pairing pairing = Pairing::nearest,
                             bool analog = false);

/// Transfer-function coefficients b = k poly(z), a = poly(p), expanded root by root in the
/// given order. Complex roots must come in conjugate pairs; throws std::invalid_argument
/// otherwise, and zel::numeric_error where a coefficient is not finite.
Ba zpk2tf(const Zpk& zpk);

/// Whether the roots come in conjugate pairs (each complex root matched by its conjugate to
/// 100 eps; the rest real to 100 eps), as zpk2tf and zpk2sos require.
bool conjugate_paired(std::span<const std::complex<double>> roots);

}  // namespace zel::signal
