/*
 * Places the two poles and two zeros of a resonator straight in the z-plane. The band-pass design
 * does the real work, searching for the pole angle that puts the peak on theta; the band-stop and
 * all-pass designs run it first, then keep its poles and overwrite its zeros.
 */
#include "zel/filter/internal/resonators.hpp"

#include <cmath>

#include "zel/filter/internal/coefficient_expansion.hpp"

#include "zel/filter/internal/diagnostic_sink.hpp"

namespace zel::filter::detail {

namespace {

// Storing the conjugate as the second pole keeps the expanded denominator real.
void set_pole_pair(FilterDesignState& state, ComplexValue upper) {
  state.digital_poles[0] = upper;
  state.digital_poles[1] = conjugate(upper);
}

}  // namespace

void design_bandpass_resonator(FilterDesignState& state) {
  state.digital_pole_count = 2;
  state.digital_zero_count = 2;
  state.digital_zeros[0] = {1.0, 0.0};
  state.digital_zeros[1] = {-1.0, 0.0};
  const double theta = kTwoPi * state.alpha1;
  // Infinite Q must leave before the radius below, which divides by Q.
  if (state.resonance_q == 0.0) {
    set_pole_pair(state, unit_phasor(theta));
    return;
  }

  ComplexValue numerator[3];
  ComplexValue denominator[3];
  expand_roots(state.digital_zeros, 2, numerator);  // z^2 - 1
  const double r = std::exp(-theta / (2.0 * state.resonance_q));
  const ComplexValue at = unit_phasor(theta);

  // Bisect the pole angle phi in [0, pi] until H(e^{j theta}) has zero phase, i.e. the peak
  // sits on theta. rho = Im H / Re H is positive while phi is too large.
  double phi = theta;
  double lo = 0.0;
  double hi = kPi;
  bool converged = false;
  for (int pass = 0; pass < 50; ++pass) {
    // Leaving here, before the next set_pole_pair, keeps the poles that met the tolerance; the
    // midpoint computed after them is not used.
    if (converged) break;
    set_pole_pair(state, r * unit_phasor(phi));
    expand_roots(state.digital_poles, 2, denominator);
    const ComplexValue g = response_at(numerator, 2, denominator, 2, at);
    const double rho = g.im / g.re;
    if (rho > 0.0) {
      hi = phi;
    } else {
      lo = phi;
    }
    converged = std::fabs(rho) < 1e-10;
    phi = (lo + hi) / 2.0;
  }
  if (!converged) detail::report_diagnostic("mkfilter: warning: failed to converge\n");
}

void design_bandstop_resonator(FilterDesignState& state) {
  design_bandpass_resonator(state);
  const ComplexValue zero = unit_phasor(kTwoPi * state.alpha1);
  state.digital_zeros[0] = zero;
  state.digital_zeros[1] = conjugate(zero);
}

void design_allpass_resonator(FilterDesignState& state) {
  design_bandpass_resonator(state);
  for (int i = 0; i < 2; ++i) {
    const double m = magnitude(state.digital_poles[i]);
    // Dividing by the squared magnitude keeps the angle and inverts the radius: a pole at radius
    // 0.9 gives a zero at 0.9 / 0.81 = 1.11.
    state.digital_zeros[i] = state.digital_poles[i] / (m * m);
  }
}

}  // namespace zel::filter::detail
