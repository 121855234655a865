#pragma once
/// Second-order resonators placed directly in the z-plane at theta = 2 pi alpha1, with the quality
/// factor resonance_q (0 for infinite Q). Each sets both digital counts to 2 and puts the upper
/// pole first.

#include "zel/filter/internal/filter_design_state.hpp"

namespace zel::filter::detail {

/// Peak at alpha1: zeros at z = 1 and z = -1, poles of radius exp(-theta / (2 Q)) at the angle
/// that gives the response at theta zero phase (bisection, at most 50 passes; a search that does
/// not converge is reported on standard error and keeps its last poles). Q = 0 puts the poles
/// on the unit circle at +-theta.
void design_bandpass_resonator(FilterDesignState& state);

/// Notch at alpha1: the band-pass poles with zeros at e^{+-j theta}.
void design_bandstop_resonator(FilterDesignState& state);

/// Phase shifter: the band-pass poles with each zero at pole / |pole|^2, the pole mirrored in the
/// unit circle.
void design_allpass_resonator(FilterDesignState& state);

}  // namespace zel::filter::detail
