#pragma once
/// From the analog low-pass prototype to z-plane pole and zero sets: prewarping of the corner
/// frequencies, the band transforms and the bilinear map.

#include "zel/filter/filter_design_state.hpp"

namespace zel::filter {

/// analog_edge1 = tan(pi alpha1) / pi and analog_edge2 = tan(pi alpha2) / pi.
void prewarp(FilterDesignState& state);

/// Rewrites the analog sets for the band shape passFlag, with w1 = 2 pi analog_edge1 and
/// w2 = 2 pi analog_edge2: low-pass scales by w1, high-pass inverts into w1 / p with zeros at 0,
/// band-pass and band-stop split each pole in two around w0 = sqrt(w1 w2). Any other flag leaves
/// the sets (and the zero count) unchanged.
void transform_band(FilterDesignState& state, unsigned passFlag);

/// Bilinear map z = (2 + s) / (2 - s) of every analog pole and zero, in order; the zero set is
/// then filled up with z = -1 to the pole count.
void map_to_z(FilterDesignState& state);

}  // namespace zel::filter
