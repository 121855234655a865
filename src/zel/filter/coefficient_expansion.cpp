/*
 * Expands the z-plane roots into polynomials, samples their ratio at three points of the unit
 * circle and stores the real coefficients. The digital sets must be complete first: the numerator
 * is read up to the pole count, so it needs as many zeros as poles.
 */
#include "zel/filter/internal/coefficient_expansion.hpp"

#include <cmath>

#include "zel/filter/internal/diagnostic_sink.hpp"

namespace zel::filter::detail {

void expand_roots(const ComplexValue* roots, int n, ComplexValue* coeffs) {
  coeffs[0] = {1.0, 0.0};
  for (int k = 1; k <= n; ++k)
    coeffs[k] = {0.0, 0.0};
  // Multiply by (z - w) once per root: c[k] <- c[k] v + c[k-1], c[0] <- c[0] v, with v = -w.
  for (int i = 0; i < n; ++i) {
    const ComplexValue v = -roots[i];
    // Runs downwards so that coeffs[k - 1] still holds its value from before this root. Roots 1
    // and -1 take {1, 0, 0} to {-1, 1, 0} and then {-1, 0, 1}, which is z^2 - 1.
    for (int k = n; k >= 1; --k)
      coeffs[k] = coeffs[k] * v + coeffs[k - 1];
    coeffs[0] = coeffs[0] * v;
  }
  for (int k = 0; k <= n; ++k) {
    if (std::fabs(coeffs[k].im) > 1e-10) {
      detail::report_diagnostic(
          "mkfilter: coeff of z^%d is not real; poles/zeros are not complex conjugates\n", k);
    }
  }
}

ComplexValue eval_poly(const ComplexValue* coeffs, int n, ComplexValue z) {
  ComplexValue acc{0.0, 0.0};
  for (int k = n; k >= 0; --k)
    acc = acc * z + coeffs[k];
  return acc;
}

ComplexValue response_at(const ComplexValue* numer, int n_numer, const ComplexValue* denom,
                         int n_denom, ComplexValue z) {
  return eval_poly(numer, n_numer, z) / eval_poly(denom, n_denom, z);
}

void extract_coefficients(FilterDesignState& state, double* xcoeffs, double* ycoeffs) {
  ComplexValue numerator[kMaxCoefficients];
  ComplexValue denominator[kMaxCoefficients];
  const int nz = state.digital_zero_count;
  const int np = state.digital_pole_count;
  expand_roots(state.digital_zeros, nz, numerator);
  expand_roots(state.digital_poles, np, denominator);
  state.response_at_dc = response_at(numerator, nz, denominator, np, {1.0, 0.0});
  state.response_at_centre =
      response_at(numerator, nz, denominator, np, unit_phasor(kPi * (state.alpha1 + state.alpha2)));
  state.response_at_nyquist = response_at(numerator, nz, denominator, np, {-1.0, 0.0});
  const int n = np;
  // Reverses the order, so index 0 holds the highest power. The denominator is monic, which makes
  // ycoeffs[0] equal 1; both outputs need n + 1 elements.
  for (int i = 0; i <= n; ++i)
    xcoeffs[n - i] = numerator[i].re / denominator[n].re;
  for (int i = 0; i <= n; ++i)
    ycoeffs[n - i] = denominator[i].re / denominator[n].re;
}

}  // namespace zel::filter::detail
