#pragma once
/// Polynomials from root sets, their evaluation, and the difference-equation coefficients of a
/// finished pole-zero design. A polynomial array holds the coefficient of z^k at index k.

#include "zel/filter/internal/complex_value.hpp"
#include "zel/filter/internal/filter_design_state.hpp"

namespace zel::filter::detail {

/// Writes the n + 1 coefficients of prod (z - roots[i]) to coeffs; the leading one is exactly 1.
/// A coefficient with |im| > 1e-10 is reported on standard error, once per index, in ascending
/// order.
void expand_roots(const ComplexValue* roots, int n, ComplexValue* coeffs);

/// coeffs[n] z^n + ... + coeffs[0] by Horner's rule from the top.
ComplexValue eval_poly(const ComplexValue* coeffs, int n, ComplexValue z);

/// eval_poly(numer, n_numer, z) / eval_poly(denom, n_denom, z).
ComplexValue response_at(const ComplexValue* numer, int n_numer, const ComplexValue* denom,
                         int n_denom, ComplexValue z);

/// Expands the digital zeros, then the digital poles; stores the responses at z = 1, at
/// e^{j pi (alpha1 + alpha2)} and at z = -1; writes N + 1 real coefficients to each array, where
/// N is the common count, so that
///   H(z) = sum xcoeffs[k] z^-k / sum ycoeffs[k] z^-k,  ycoeffs[0] = 1.
void extract_coefficients(FilterDesignState& state, double* xcoeffs, double* ycoeffs);

}  // namespace zel::filter::detail
