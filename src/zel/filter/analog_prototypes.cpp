#include "zel/filter/internal/analog_prototypes.hpp"

#include <cmath>
#include <cstdint>

#include "zel/filter/internal/diagnostic_sink.hpp"

namespace zel::filter::detail {

const ComplexValue BESSEL_POLES[kBesselPoleCount] = {
    // order 1, from index 0
    {-1.00000000000e+00, 0.00000000000e+00},
    // order 2, from index 1
    {-1.10160133059e+00, 6.36009824757e-01},
    // order 3, from index 2
    {-1.32267579991e+00, 0.00000000000e+00},
    {-1.04740916101e+00, 9.99264436281e-01},
    // order 4, from index 4
    {-1.37006783055e+00, 4.10249717494e-01},
    {-9.95208764350e-01, 1.25710573945e+00},
    // order 5, from index 6
    {-1.50231627145e+00, 0.00000000000e+00},
    {-1.38087732586e+00, 7.17909587627e-01},
    {-9.57676548563e-01, 1.47112432073e+00},
    // order 6, from index 9
    {-1.57149040362e+00, 3.20896374221e-01},
    {-1.38185809760e+00, 9.71471890712e-01},
    {-9.30656522947e-01, 1.66186326894e+00},
    // order 7, from index 12
    {-1.68436817927e+00, 0.00000000000e+00},
    {-1.61203876622e+00, 5.89244506931e-01},
    {-1.37890321680e+00, 1.19156677780e+00},
    {-9.09867780623e-01, 1.83645135304e+00},
    // order 8, from index 16
    {-1.75740840040e+00, 2.72867575103e-01},
    {-1.63693941813e+00, 8.22795625139e-01},
    {-1.37384121764e+00, 1.38835657588e+00},
    {-8.92869718847e-01, 1.99832584364e+00},
    // order 9, from index 20
    {-1.85660050123e+00, 0.00000000000e+00},
    {-1.80717053496e+00, 5.12383730575e-01},
    {-1.65239648458e+00, 1.03138956698e+00},
    {-1.36758830979e+00, 1.56773371224e+00},
    {-8.78399276161e-01, 2.14980052431e+00},
    // order 10, from index 25
    {-1.92761969145e+00, 2.41623471082e-01},
    {-1.84219624443e+00, 7.27257597722e-01},
    {-1.66181024140e+00, 1.22110021857e+00},
    {-1.36069227838e+00, 1.73350574267e+00},
    {-8.65756901707e-01, 2.29260483098e+00},
};

void admit_pole(FilterDesignState& state, ComplexValue candidate) {
  if (!(candidate.re < 0.0)) return;
  if ((state.admit_mask & 1u) != 0u) {
    state.analog_poles[state.analog_pole_count] = candidate;
    ++state.analog_pole_count;
  }
  state.admit_mask >>= 1;
}

namespace {

void place_bessel(FilterDesignState& state, int n) {
  int b = (n * n) / 4;
  if (n % 2 == 1) {
    admit_pole(state, BESSEL_POLES[b]);
    ++b;
  }
  for (int i = 0; i < n / 2; ++i) {
    admit_pole(state, BESSEL_POLES[b + i]);
    admit_pole(state, conjugate(BESSEL_POLES[b + i]));
  }
}

// Candidates unit_phasor(theta_i), theta_i = i pi / n (n odd) or (i + 0.5) pi / n (n even), for
// i = 0 .. 2n - 1. Only the left half-plane is admitted, so the loop may start a little below
// n/2: the skipped candidates have theta <= pi/2 - 2.5 pi/n, whose cosine (>= 3.6e-9 for any
// int32 n) is far above the rounding of theta and cos, so they would all be discarded. The loop
// ends once the mask is spent, since no later candidate can then be admitted. The index runs in
// 64 bits because 2n - 1 need not fit in an int.
void place_butterworth(FilterDesignState& state, int n) {
  const std::int64_t end = 2 * static_cast<std::int64_t>(n);
  const std::int64_t start = n / 2 > 2 ? n / 2 - 2 : 0;
  const bool odd = n % 2 == 1;
  const double dn = static_cast<double>(n);
  for (std::int64_t i = start; i < end && state.admit_mask != 0u; ++i) {
    const double di = static_cast<double>(i);
    const double theta = odd ? (di * kPi) / dn : ((di + 0.5) * kPi) / dn;
    admit_pole(state, unit_phasor(theta));
  }
}

// Equal-ripple poles: the Butterworth poles with re scaled by sinh(y) and im by cosh(y),
// y = asinh(1 / sqrt(10^(r/-10) - 1)) / n.
void scale_chebyshev(FilterDesignState& state, int n) {
  const double r = state.ripple_db;
  if (r >= 0.0)
    detail::report_diagnostic("mkfilter: Chebyshev ripple is %g dB; must be .lt. 0.0\n", r);
  const double y = std::asinh(1.0 / std::sqrt(std::pow(10.0, r / -10.0) - 1.0)) / n;
  if (y <= 0.0) detail::report_diagnostic("mkfilter: bug: Chebyshev y=%g; must be .gt. 0.0\n", y);
  const double sh = std::sinh(y);
  const double ch = std::cosh(y);
  for (int i = 0; i < state.analog_pole_count; ++i) {
    state.analog_poles[i].re = state.analog_poles[i].re * sh;
    state.analog_poles[i].im = state.analog_poles[i].im * ch;
  }
}

}  // namespace

void make_analog_prototype(FilterDesignState& state, unsigned filter_flag) {
  state.analog_pole_count = 0;
  const int n = state.order;
  const bool classical = (filter_flag & (kBessel | kButterworth | kChebyshev)) != 0u;
  if (!classical) return;
  if (n < 0) {
    detail::report_diagnostic("mkfilter: order %d is negative; must be .ge. 0\n", n);
    return;
  }
  if ((filter_flag & kBessel) != 0u) {
    if (n > kMaxBesselOrder) {
      detail::report_diagnostic("mkfilter: Bessel order %d is too large; must be .le. 10\n", n);
      return;
    }
    place_bessel(state, n);
  }
  if ((filter_flag & (kButterworth | kChebyshev)) != 0u) place_butterworth(state, n);
  if ((filter_flag & kChebyshev) != 0u) scale_chebyshev(state, n);
}

void make_pi_prototype(FilterDesignState& state) {
  state.analog_poles[0] = {0.0, 0.0};
  state.analog_zeros[0] = {-kTwoPi * state.analog_edge1, 0.0};
  state.analog_pole_count = 1;
  state.analog_zero_count = 1;
}

}  // namespace zel::filter::detail
