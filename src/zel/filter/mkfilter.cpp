/*
 * Turns filter and pass codes plus corner frequencies into the coefficient arrays of a recursive
 * filter. mkfilter reads the texts into codes and hands them to design, which works on one
 * FilterDesignState: roots are placed first, then expanded into coefficients, then the numerator
 * is scaled. The scaling comes last because it uses the responses and pole count left in the
 * state. The QOR and high-pass helpers stand apart and compute first-order coefficients in closed
 * form.
 */
#include "zel/filter/mkfilter.hpp"

#include <cstdio>

#include "zel/filter/design.hpp"
#include "zel/filter/design_codes.hpp"
#include "zel/filter/internal/analog_prototypes.hpp"
#include "zel/filter/internal/band_transform.hpp"
#include "zel/filter/internal/coefficient_expansion.hpp"
#include "zel/filter/internal/diagnostic_sink.hpp"
#include "zel/filter/internal/filter_design_state.hpp"
#include "zel/filter/internal/resonators.hpp"

namespace zel::filter {

using detail::ComplexValue;
using detail::FilterDesignState;

namespace {

// H(z) = 1, so a caller that applies the result anyway passes its input through unchanged.
std::int32_t empty_design(double* xcoeffs, double* ycoeffs) {
  xcoeffs[0] = 1.0;
  ycoeffs[0] = 1.0;
  return 1;
}

// One line naming the codes of a pair that is not a design.
void report_not_a_design(const DesignCodes& codes) {
  char filter_text[detail::kQuotedCodeSize];
  char pass_text[detail::kQuotedCodeSize];
  detail::quote_code(codes.filter_text, filter_text);
  detail::quote_code(codes.pass_text, pass_text);
  // The filter text alone is named when it set no flag but the pass text gave a gain shape; in the
  // other cases both texts are quoted.
  if (codes.filter_flag == 0u && (codes.pass_flag & kGainShapes) != 0u) {
    detail::report_diagnostic("mkfilter: unknown filter type \"%s\"; the design is empty\n",
                              filter_text);
  } else {
    detail::report_diagnostic(
        "mkfilter: filter type \"%s\" with pass type \"%s\" is not a design; the design is "
        "empty\n",
        filter_text, pass_text);
  }
}

// The digital pole and zero sets of the family f and band shape p (a pair for which is_design
// holds).
void place_digital_roots(FilterDesignState& state, unsigned f, unsigned p) {
  if (f == kResonator) {
    if (p == kBandPass) {
      detail::design_bandpass_resonator(state);
    } else if (p == kBandStop) {
      detail::design_bandstop_resonator(state);
    } else {
      detail::design_allpass_resonator(state);
    }
  } else if (f == kProportionalIntegral) {
    // This path warps before building its prototype and has no band transform; the classical path
    // below builds first and warps just before transform_band.
    detail::prewarp(state);
    detail::make_pi_prototype(state);
    detail::map_to_z(state);
  } else {
    detail::make_analog_prototype(state, f);
    detail::prewarp(state);
    detail::transform_band(state, p);
    detail::map_to_z(state);
  }
}

}  // namespace

DesignOutcome design(const DesignCodes& codes, double value, std::int32_t order, double alpha1,
                     double alpha2, double* xcoeffs, double* ycoeffs) noexcept {
  const unsigned f = codes.filter_flag;
  const unsigned p = codes.pass_flag;
  if (!is_design(f, p)) {
    report_not_a_design(codes);
    return {empty_design(xcoeffs, ycoeffs), false};
  }
  FilterDesignState state;
  state.admit_mask = 0xFFFFFFFFu;
  state.order = order;
  state.alpha1 = alpha1;
  // Shapes with a single corner get alpha1 twice, so the caller's alpha2 has no effect on them.
  state.alpha2 = (p & kBandShapes) != 0u ? alpha2 : alpha1;
  // The one argument fills both fields whatever the family: ripple for Chebyshev, Q for a
  // resonator.
  state.ripple_db = value;
  state.resonance_q = value;

  place_digital_roots(state, f, p);
  detail::extract_coefficients(state, xcoeffs, ycoeffs);

  // Unit gain at the reference point of the band shape; an all-pass resonator has the same
  // magnitude everywhere and is taken at dc.
  ComplexValue g = state.response_at_dc;
  if (p == kHighPass) g = state.response_at_nyquist;
  if (p == kBandPass) g = state.response_at_centre;
  const double gain = detail::magnitude(g);
  const int n = state.digital_pole_count;
  // Only the numerator is scaled, which keeps ycoeffs[0] at 1. The bound is inclusive because n
  // poles give n + 1 coefficients: a two-pole resonator has three.
  for (int i = 0; i <= n; ++i)
    xcoeffs[i] = xcoeffs[i] / gain;
  return {n + 1, true};
}

std::int32_t mkfilter(const char* filtertype, double value, const char* passtype,
                      std::int32_t order, double alpha1, double alpha2, double* xcoeffs,
                      double* ycoeffs) {
  if (filtertype == nullptr || passtype == nullptr) {
    detail::report_diagnostic("mkfilter: missing filter type or pass type; the design is empty\n");
    xcoeffs[0] = 1.0;
    ycoeffs[0] = 1.0;
    return 1;
  }
  const DesignCodes codes = read_design_codes(filtertype, passtype);
  // The outcome's success flag is dropped here, so callers of mkfilter see a rejected pair only as
  // a count of 1.
  return design(codes, value, order, alpha1, alpha2, xcoeffs, ycoeffs).count;
}

std::int32_t mkfilter_QOR1(std::int32_t SamplesPerSecond, double R1, double R2, double C,
                           double Amplification, double Correction, double* xcoeffs,
                           double* ycoeffs) {
  const double k = (1.0 / ((R1 + R2) * C)) * Correction;
  const double sps = static_cast<double>(SamplesPerSecond);
  // With k = 100, 1000 samples per second and Amplification 3, xcoeffs is {1.2, -0.9} and ycoeffs
  // {1, -0.9}; the dc gain is 0.3 / 0.1 = 3, the Amplification.
  xcoeffs[0] = ((Amplification - 1.0) * k) / sps + 1.0;
  xcoeffs[1] = -(1.0 - k / sps);
  ycoeffs[0] = 1.0;
  ycoeffs[1] = -(1.0 - k / sps);
  return 2;
}

std::int32_t mkfilter_QOR2(std::int32_t SamplesPerSecond, double R1, double R2, double C,
                           double Correction, double* xcoeffs, double* ycoeffs) {
  const double amplification = (R1 + R2) / R2;
  return mkfilter_QOR1(SamplesPerSecond, R1, R2, C, amplification, Correction, xcoeffs, ycoeffs);
}

double mkfilter_highpass_coeff(std::int32_t SamplesPerSecond, double Frequency) {
  // First-order approximation of exp(-2 pi Frequency / SamplesPerSecond), close only for corners
  // far below the sample rate: 10 Hz at 1000 samples per second gives 0.937168.
  return 1.0 - (Frequency * 6.2832) / static_cast<double>(SamplesPerSecond);
}

}  // namespace zel::filter
