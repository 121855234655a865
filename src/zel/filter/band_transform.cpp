/*
 * Turns the prototype poles held in FilterDesignState into z-plane poles and zeros, rewriting the
 * analog arrays in place. The edges set by prewarp feed transform_band, which picks the band
 * shape, and map_to_z then reads the analog sets and counts left behind. A second transform_band
 * call would transform the already transformed poles again.
 */
#include "zel/filter/internal/band_transform.hpp"

#include <cmath>

namespace zel::filter::detail {

void prewarp(FilterDesignState& state) {
  // Cancels the frequency warping of the bilinear map: alpha1 = 0.25 gives w1 = 2 tan(pi/4) = 2,
  // and s = 2i maps to z = (2 + 2i) / (2 - 2i) = i, a quarter turn.
  state.analog_edge1 = std::tan(kPi * state.alpha1) / kPi;
  state.analog_edge2 = std::tan(kPi * state.alpha2) / kPi;
}

void scale_to_low_pass(FilterDesignState& state, double w1) {
  ComplexValue* poles = state.analog_poles;
  for (int i = 0; i < state.analog_pole_count; ++i)
    poles[i] = poles[i] * w1;
  state.analog_zero_count = 0;
}

void invert_to_high_pass(FilterDesignState& state, double w1) {
  const int n = state.analog_pole_count;
  ComplexValue* poles = state.analog_poles;
  ComplexValue* zeros = state.analog_zeros;
  for (int i = 0; i < n; ++i) {
    poles[i] = w1 / poles[i];
    // A zero at s = 0 lands on z = 1, so the response vanishes at DC.
    zeros[i] = {0.0, 0.0};
  }
  state.analog_zero_count = n;
}

void split_to_band(FilterDesignState& state, double w1, double w2, bool band_stop) {
  const int n = state.analog_pole_count;
  ComplexValue* poles = state.analog_poles;
  ComplexValue* zeros = state.analog_zeros;
  // Each pole p gives h (1 +- sqrt(1 - (w0/h)^2)), with h = p bw / 2 (band-pass) or
  // h = (bw / p) / 2 (band-stop): the two roots of s^2 - 2 h s + w0^2.
  const double w0 = std::sqrt(w1 * w2);
  const double bw = w2 - w1;
  const ComplexValue one{1.0, 0.0};
  for (int i = 0; i < n; ++i) {
    const ComplexValue h = !band_stop ? (poles[i] * bw) / 2.0 : (bw / poles[i]) / 2.0;
    const ComplexValue q = w0 / h;
    const ComplexValue t = principal_sqrt(one - q * q);
    // Both roots use h, taken before poles[i] is overwritten. The second goes to n + i, past the
    // poles still to be read, so the array needs 2n slots.
    poles[i] = h * (one + t);
    poles[n + i] = h * (one - t);
  }
  if (!band_stop) {
    // Only n zeros for 2n poles: map_to_z puts the other n at z = -1, which blocks Nyquist as
    // these block DC.
    for (int i = 0; i < n; ++i)
      zeros[i] = {0.0, 0.0};
    state.analog_zero_count = n;
  } else {
    for (int i = 0; i < n; ++i) {
      zeros[i] = {0.0, w0};
      zeros[n + i] = {0.0, -w0};
    }
    state.analog_zero_count = 2 * n;
  }
  state.analog_pole_count = 2 * n;
}

void transform_band(FilterDesignState& state, unsigned pass_flag) {
  const double w1 = kTwoPi * state.analog_edge1;
  const double w2 = kTwoPi * state.analog_edge2;
  if (pass_flag == kLowPass) {
    scale_to_low_pass(state, w1);
  } else if (pass_flag == kHighPass) {
    invert_to_high_pass(state, w1);
  } else if (pass_flag == kBandPass || pass_flag == kBandStop) {
    split_to_band(state, w1, w2, pass_flag == kBandStop);
  }
}

namespace {

ComplexValue bilinear(ComplexValue s) {
  const ComplexValue two{2.0, 0.0};
  return (two + s) / (two - s);
}

}  // namespace

void map_to_z(FilterDesignState& state) {
  state.digital_pole_count = state.analog_pole_count;
  state.digital_zero_count = state.analog_zero_count;
  for (int i = 0; i < state.digital_pole_count; ++i)
    state.digital_poles[i] = bilinear(state.analog_poles[i]);
  for (int i = 0; i < state.digital_zero_count; ++i)
    state.digital_zeros[i] = bilinear(state.analog_zeros[i]);
  while (state.digital_zero_count < state.digital_pole_count) {
    state.digital_zeros[state.digital_zero_count] = {-1.0, 0.0};
    ++state.digital_zero_count;
  }
}

}  // namespace zel::filter::detail
