#include "zel/filter/band_transform.hpp"

#include <cmath>

namespace zel::filter {

void prewarp(FilterDesignState& state) {
  state.analog_edge1 = std::tan(kPi * state.alpha1) / kPi;
  state.analog_edge2 = std::tan(kPi * state.alpha2) / kPi;
}

void transform_band(FilterDesignState& state, unsigned passFlag) {
  const int n = state.analog_pole_count;
  const double w1 = kTwoPi * state.analog_edge1;
  const double w2 = kTwoPi * state.analog_edge2;
  ComplexValue* poles = state.analog_poles;
  ComplexValue* zeros = state.analog_zeros;

  if (passFlag == kLowPass) {
    for (int i = 0; i < n; ++i)
      poles[i] = poles[i] * w1;
    state.analog_zero_count = 0;
  } else if (passFlag == kHighPass) {
    for (int i = 0; i < n; ++i) {
      poles[i] = w1 / poles[i];
      zeros[i] = {0.0, 0.0};
    }
    state.analog_zero_count = n;
  } else if (passFlag == kBandPass || passFlag == kBandStop) {
    // Each pole p gives h (1 +- sqrt(1 - (w0/h)^2)), with h = p bw / 2 (band-pass) or
    // h = (bw / p) / 2 (band-stop): the two roots of s^2 - 2 h s + w0^2.
    const double w0 = std::sqrt(w1 * w2);
    const double bw = w2 - w1;
    const ComplexValue one{1.0, 0.0};
    for (int i = 0; i < n; ++i) {
      const ComplexValue h = passFlag == kBandPass ? (poles[i] * bw) / 2.0 : (bw / poles[i]) / 2.0;
      const ComplexValue q = w0 / h;
      const ComplexValue t = principal_sqrt(one - q * q);
      poles[i] = h * (one + t);
      poles[n + i] = h * (one - t);
    }
    if (passFlag == kBandPass) {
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

}  // namespace zel::filter
