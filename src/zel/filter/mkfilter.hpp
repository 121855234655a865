#pragma once
/// Design entry points of the recursive-filter designer. They never throw: diagnostics are lines
/// beginning "mkfilter: " on standard error (collected instead while a ScopedDiagnosticCapture of
/// diagnostics.hpp lives on the calling thread), and a design always runs to its end. Nothing is
/// allocated on the heap (except the lines a capture collects).
///
/// Coefficient layout: H(z) = sum_k xcoeffs[k] z^-k / sum_k ycoeffs[k] z^-k with ycoeffs[0] = 1,
/// that is out[n] = sum_k xcoeffs[k] in[n-k] - sum_{k>=1} ycoeffs[k] out[n-k].

#include <cstdint>

namespace zel::filter {

/// Designs a filter and returns the number of coefficients written to each array (N + 1).
///
/// filtertype: "Be" Bessel (order 1..10), "Bu" Butterworth, "Ch" Chebyshev, "Re" resonator,
/// "Pi" proportional-integral section. passtype: "Lp", "Hp", "Bp", "Bs", or "Ap" (resonator only).
/// value: Chebyshev ripple in dB (negative; -0.5 asks for 0.5 dB), or the resonator's Q (0 for
/// infinite). alpha1, alpha2: corner frequencies as fractions of the sample rate; alpha2 is used
/// by band-pass and band-stop only. A prototype holds at most 32 poles, so no design writes more
/// than 65 values; 2 order + 1 values suffice for the classical families, a resonator writes 3
/// and a PI section 2. The gain is 1 at dc (Lp, Bs, Ap), at Nyquist (Hp) or at the mean of the
/// two corner frequencies (Bp). A code pair that is not a design, or a null text, gives the empty
/// design (returns 1 with xcoeffs[0] = ycoeffs[0] = 1) and one diagnostic line.
std::int32_t mkfilter(const char* filtertype, double value, const char* passtype,
                      std::int32_t order, double alpha1, double alpha2, double* xcoeffs,
                      double* ycoeffs);

/// First-order RC section 1 + (Amplification - 1) x (one-pole low-pass of unit dc gain), with
/// k = (1 / ((R1 + R2) C)) Correction and the pole at 1 - k / SamplesPerSecond. Writes two
/// coefficients to each array and returns 2.
std::int32_t mkfilter_QOR1(std::int32_t SamplesPerSecond, double R1, double R2, double C,
                           double Amplification, double Correction, double* xcoeffs,
                           double* ycoeffs);

/// mkfilter_QOR1 with Amplification = (R1 + R2) / R2.
std::int32_t mkfilter_QOR2(std::int32_t SamplesPerSecond, double R1, double R2, double C,
                           double Correction, double* xcoeffs, double* ycoeffs);

/// Pole coefficient of a first-order high-pass with its corner at Frequency:
/// 1 - Frequency 6.2832 / SamplesPerSecond.
double mkfilter_highpass_coeff(std::int32_t SamplesPerSecond, double Frequency);

}  // namespace zel::filter

// The designer's entry points under their own names.
using zel::filter::mkfilter;
using zel::filter::mkfilter_highpass_coeff;
using zel::filter::mkfilter_QOR1;
using zel::filter::mkfilter_QOR2;
