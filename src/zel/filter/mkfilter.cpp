#include "zel/filter/mkfilter.hpp"

#include <cstdio>

#include "zel/filter/analog_prototypes.hpp"
#include "zel/filter/band_transform.hpp"
#include "zel/filter/coefficient_expansion.hpp"
#include "zel/filter/design_codes.hpp"
#include "zel/filter/filter_design_state.hpp"
#include "zel/filter/resonators.hpp"

using zel::filter::ComplexValue;
using zel::filter::FilterDesignState;

namespace {

// Resonators take band-pass, band-stop or all-pass; every other family takes the four shapes
// with a gain rule. Any other pairing would leave parts of the design unset.
bool is_design(unsigned f, unsigned p) {
  if (f == zel::filter::kResonator) {
    return p == zel::filter::kBandPass || p == zel::filter::kBandStop || p == zel::filter::kAllPass;
  }
  return (p & zel::filter::kGainShapes) != 0u;
}

std::int32_t empty_design(double* xcoeffs, double* ycoeffs) {
  xcoeffs[0] = 1.0;
  ycoeffs[0] = 1.0;
  return 1;
}

}  // namespace

std::int32_t mkfilter(const char* filtertype, double value, const char* passtype,
                      std::int32_t order, double alpha1, double alpha2, double* xcoeffs,
                      double* ycoeffs) {
  namespace zf = zel::filter;
  FilterDesignState state;
  state.admit_mask = 0xFFFFFFFFu;
  state.order = order;
  state.alpha1 = alpha1;
  state.alpha2 = alpha2;
  state.ripple_db = value;
  state.resonance_q = value;

  const unsigned f = zf::parse_filter_code(filtertype);
  const unsigned p = zf::parse_pass_code(passtype);
  if ((p & zf::kBandShapes) == 0u) state.alpha2 = state.alpha1;

  if (filtertype == nullptr || passtype == nullptr) {
    std::fprintf(stderr, "mkfilter: missing filter type or pass type; the design is empty\n");
    return empty_design(xcoeffs, ycoeffs);
  }
  if (!is_design(f, p)) {
    std::fprintf(stderr,
                 "mkfilter: filter type \"%s\" with pass type \"%s\" is not a design; the design "
                 "is empty\n",
                 filtertype, passtype);
    return empty_design(xcoeffs, ycoeffs);
  }

  if (f == zf::kResonator) {
    if (p == zf::kBandPass) {
      zf::design_bandpass_resonator(state);
    } else if (p == zf::kBandStop) {
      zf::design_bandstop_resonator(state);
    } else {
      zf::design_allpass_resonator(state);
    }
  } else if (f == zf::kProportionalIntegral) {
    zf::prewarp(state);
    zf::make_pi_prototype(state);
    zf::map_to_z(state);
  } else {
    zf::make_analog_prototype(state, f);
    zf::prewarp(state);
    zf::transform_band(state, p);
    zf::map_to_z(state);
  }

  zf::extract_coefficients(state, xcoeffs, ycoeffs);

  // Unit gain at the reference point of the band shape; an all-pass resonator has the same
  // magnitude everywhere and is taken at dc.
  ComplexValue g = state.response_at_dc;
  if (p == zf::kHighPass) g = state.response_at_nyquist;
  if (p == zf::kBandPass) g = state.response_at_centre;
  const double gain = zf::magnitude(g);
  const int n = state.digital_pole_count;
  for (int i = 0; i <= n; ++i)
    xcoeffs[i] = xcoeffs[i] / gain;
  return n + 1;
}

std::int32_t mkfilter_QOR1(std::int32_t SamplesPerSecond, double R1, double R2, double C,
                           double Amplification, double Correction, double* xcoeffs,
                           double* ycoeffs) {
  const double k = (1.0 / ((R1 + R2) * C)) * Correction;
  const double sps = static_cast<double>(SamplesPerSecond);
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
  return 1.0 - (Frequency * 6.2832) / static_cast<double>(SamplesPerSecond);
}
