#include "zel/signal/internal/designer_poles.hpp"

#include <cmath>
#include <memory>

#include "zel/filter/design_codes.hpp"
#include "zel/filter/internal/analog_prototypes.hpp"
#include "zel/filter/internal/band_transform.hpp"
#include "zel/filter/internal/coefficient_expansion.hpp"
#include "zel/filter/internal/complex_value.hpp"
#include "zel/filter/internal/filter_design_state.hpp"

namespace zel::signal::detail {

namespace zf = zel::filter::detail;
namespace codes = zel::filter;

namespace {

Complex to_std(zf::ComplexValue c) {
  return {c.re, c.im};
}

zf::ComplexValue from_std(Complex c) {
  return {c.real(), c.imag()};
}

// A fresh working record; it is 32 kB, so it lives on the heap.
std::unique_ptr<zf::FilterDesignState> new_state(int order, double ripple_db) {
  auto state = std::make_unique<zf::FilterDesignState>();
  state->admit_mask = 0xFFFFFFFFu;
  state->order = order;
  state->ripple_db = ripple_db;
  state->analog_pole_count = 0;
  state->analog_zero_count = 0;
  return state;
}

std::vector<Complex> analog_poles(const zf::FilterDesignState& state) {
  std::vector<Complex> p;
  p.reserve(static_cast<std::size_t>(state.analog_pole_count));
  for (int i = 0; i < state.analog_pole_count; ++i)
    p.push_back(to_std(state.analog_poles[i]));
  return p;
}

unsigned pass_flag(BandType band) {
  switch (band) {
    case BandType::lowpass:
      return codes::kLowPass;
    case BandType::highpass:
      return codes::kHighPass;
    case BandType::bandpass:
      return codes::kBandPass;
    case BandType::bandstop:
      return codes::kBandStop;
  }
  return codes::kLowPass;
}

void run_band_and_map(zf::FilterDesignState& state, BandType band, double alpha1, double alpha2) {
  const bool twoEdges = band == BandType::bandpass || band == BandType::bandstop;
  state.alpha1 = alpha1;
  state.alpha2 = twoEdges ? alpha2 : alpha1;
  zf::prewarp(state);
  zf::transform_band(state, pass_flag(band));
  zf::map_to_z(state);
}

}  // namespace

std::vector<Complex> butterworth_prototype(int order) {
  auto state = new_state(order, 0.0);
  zf::make_analog_prototype(*state, codes::kButterworth);
  return analog_poles(*state);
}

std::vector<Complex> chebyshev1_prototype(int order, double rp) {
  auto state = new_state(order, -rp);
  zf::make_analog_prototype(*state, codes::kChebyshev);
  return analog_poles(*state);
}

std::vector<Complex> designer_bessel_poles(int order) {
  if (order < 1 || order > zf::kMaxBesselOrder) return {};
  auto state = new_state(order, 0.0);
  zf::make_analog_prototype(*state, codes::kBessel);
  return analog_poles(*state);
}

// Band-pass and band-stop: each prototype pole p gives the two roots of s^2 - 2 h s + w0^2,
// h = p bw / 2 (band-pass) or (bw / 2) / p (band-stop), as h + d and h - d with
// d = sqrt(h^2 - w0^2); the root that would cancel is taken as w0^2 over the other one. The
// designer's own split, h (1 +- sqrt(1 - (w0/h)^2)) with its principal square root, loses the
// small root to cancellation (1e-10 relative for wide bands at high order). Zeros: band-pass n
// at 0, band-stop n at +j w0 and n at -j w0.
void split_band(zf::FilterDesignState& state, BandType band) {
  const int n = state.analog_pole_count;
  const double w1 = zf::kTwoPi * state.analog_edge1;
  const double w2 = zf::kTwoPi * state.analog_edge2;
  const double w0 = std::sqrt(w1 * w2);
  const double bw = w2 - w1;
  const Complex w0sq(w0 * w0, 0.0);
  for (int i = 0; i < n; ++i) {
    const Complex p = to_std(state.analog_poles[i]);
    const Complex h = band == BandType::bandpass ? p * (bw / 2.0) : (bw / 2.0) / p;
    const Complex d = std::sqrt(h * h - w0sq);
    Complex first = h + d;
    Complex second = h - d;
    if (std::abs(first) >= std::abs(second)) {
      second = w0sq / first;
    } else {
      first = w0sq / second;
    }
    state.analog_poles[i] = from_std(first);
    state.analog_poles[n + i] = from_std(second);
  }
  if (band == BandType::bandpass) {
    for (int i = 0; i < n; ++i)
      state.analog_zeros[i] = {0.0, 0.0};
    state.analog_zero_count = n;
  } else {
    for (int i = 0; i < n; ++i) {
      state.analog_zeros[i] = {0.0, w0};
      state.analog_zeros[n + i] = {0.0, -w0};
    }
    state.analog_zero_count = 2 * n;
  }
  state.analog_pole_count = 2 * n;
}

MappedDesign transform_and_map(std::span<const Complex> prototype, BandType band, double alpha1,
                               double alpha2) {
  auto state = new_state(static_cast<int>(prototype.size()), 0.0);
  for (std::size_t i = 0; i < prototype.size(); ++i)
    state->analog_poles[i] = from_std(prototype[i]);
  state->analog_pole_count = static_cast<std::int32_t>(prototype.size());
  const bool twoEdges = band == BandType::bandpass || band == BandType::bandstop;
  state->alpha1 = alpha1;
  state->alpha2 = twoEdges ? alpha2 : alpha1;
  zf::prewarp(*state);
  if (twoEdges) {
    split_band(*state, band);
  } else {
    zf::transform_band(*state, pass_flag(band));
  }
  zf::map_to_z(*state);

  MappedDesign d;
  for (int i = 0; i < state->analog_zero_count; ++i)
    d.analog_zeros.push_back(to_std(state->analog_zeros[i]));
  d.analog_poles = analog_poles(*state);
  for (int i = 0; i < state->digital_zero_count; ++i)
    d.digital_zeros.push_back(to_std(state->digital_zeros[i]));
  for (int i = 0; i < state->digital_pole_count; ++i)
    d.digital_poles.push_back(to_std(state->digital_poles[i]));
  d.w1 = zf::kTwoPi * state->analog_edge1;
  d.w2 = zf::kTwoPi * state->analog_edge2;
  return d;
}

std::vector<Complex> designer_digital_poles(char family, int order, BandType band, double rp,
                                            double alpha1, double alpha2) {
  const unsigned flag = family == 'B'   ? codes::kButterworth
                        : family == 'C' ? codes::kChebyshev
                                        : codes::kBessel;
  if (flag == codes::kBessel && (order < 1 || order > zf::kMaxBesselOrder)) return {};
  auto state = new_state(order, -rp);
  zf::make_analog_prototype(*state, flag);
  run_band_and_map(*state, band, alpha1, alpha2);
  std::vector<Complex> p;
  for (int i = 0; i < state->digital_pole_count; ++i)
    p.push_back(to_std(state->digital_poles[i]));
  return p;
}

// The designer's resonator geometry, with its bisection kept here so that a search that does
// not converge is reported to the caller instead of to standard error.
ResonatorRoots resonator_roots(ResonatorKind kind, double alpha, double q) {
  ResonatorRoots out;
  const double theta = zf::kTwoPi * alpha;
  zf::ComplexValue zeros[2] = {{1.0, 0.0}, {-1.0, 0.0}};
  zf::ComplexValue poles[2];
  zf::ComplexValue numerator[3];
  zf::ComplexValue denominator[3];
  zf::expand_roots(zeros, 2, numerator);  // z^2 - 1
  const double r = std::exp(-theta / (2.0 * q));
  const zf::ComplexValue at = zf::unit_phasor(theta);

  // rho = Im H / Re H at theta is positive while the pole angle phi is too large.
  double phi = theta;
  double lo = 0.0;
  double hi = zf::kPi;
  for (int pass = 0; pass < 50 && !out.converged; ++pass) {
    poles[0] = r * zf::unit_phasor(phi);
    poles[1] = zf::conjugate(poles[0]);
    zf::expand_roots(poles, 2, denominator);
    const zf::ComplexValue g = zf::response_at(numerator, 2, denominator, 2, at);
    const double rho = g.im / g.re;
    if (rho > 0.0) {
      hi = phi;
    } else {
      lo = phi;
    }
    out.converged = std::fabs(rho) < 1e-10;
    phi = (lo + hi) / 2.0;
  }

  if (kind == ResonatorKind::bandstop) {
    zeros[0] = zf::unit_phasor(theta);
    zeros[1] = zf::conjugate(zeros[0]);
  } else if (kind == ResonatorKind::allpass) {
    for (int i = 0; i < 2; ++i) {
      const double m = zf::magnitude(poles[i]);
      zeros[i] = poles[i] / (m * m);
    }
  }
  for (int i = 0; i < 2; ++i) {
    out.zeros[i] = to_std(zeros[i]);
    out.poles[i] = to_std(poles[i]);
  }
  return out;
}

}  // namespace zel::signal::detail
