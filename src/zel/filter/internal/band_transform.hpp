#pragma once
/// From the analog low-pass prototype to z-plane pole and zero sets: prewarping of the corner
/// frequencies, the band transforms and the bilinear map.

#include "zel/filter/internal/filter_design_state.hpp"

namespace zel::filter::detail {

/// analog_edge1 = tan(pi alpha1) / pi and analog_edge2 = tan(pi alpha2) / pi.
void prewarp(FilterDesignState& state);

/// Low-pass of corner w1 (rad/s): every analog pole p becomes p w1; no zeros.
void scale_to_low_pass(FilterDesignState& state, double w1);

/// High-pass of corner w1 (rad/s): every analog pole p becomes w1 / p, with one zero at s = 0
/// per pole.
void invert_to_high_pass(FilterDesignState& state, double w1);

/// Band-pass (band_stop false) or band-stop between w1 and w2 (rad/s), w0 = sqrt(w1 w2),
/// bw = w2 - w1: each of the n poles p gives the two roots h (1 +- sqrt(1 - (w0/h)^2)) of
/// s^2 - 2 h s + w0^2, with h = p bw / 2 (band-pass) or (bw / p) / 2 (band-stop), stored at i and
/// n + i. Band-pass adds n zeros at s = 0; band-stop 2n zeros at +-j w0 (+j w0 at i, -j w0 at
/// n + i). The pole count doubles.
void split_to_band(FilterDesignState& state, double w1, double w2, bool band_stop);

/// Rewrites the analog sets for the band shape pass_flag, with w1 = 2 pi analog_edge1 and
/// w2 = 2 pi analog_edge2: low-pass scales by w1, high-pass inverts into w1 / p with zeros at 0,
/// band-pass and band-stop split each pole in two around w0 = sqrt(w1 w2). Any other flag leaves
/// the sets (and the zero count) unchanged.
void transform_band(FilterDesignState& state, unsigned pass_flag);

/// Bilinear map z = (2 + s) / (2 - s) of every analog pole and zero, in order; the zero set is
/// then filled up with z = -1 to the pole count.
void map_to_z(FilterDesignState& state);

}  // namespace zel::filter::detail
