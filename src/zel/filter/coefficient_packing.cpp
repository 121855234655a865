#include "zel/filter/coefficient_packing.hpp"

#include <cmath>
#include <limits>

namespace zel::filter {
namespace {

// rint(v) as an int32: NaN gives 0, values beyond the range saturate. nearbyint has rint's value
// in every rounding mode (it only leaves the inexact flag alone); the compiler may expand rint
// inline on the assumption of round-to-nearest, which would ignore the current mode.
std::int32_t round_to_int32(double v) {
  const double r = std::nearbyint(v);
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// The low 16 bits of v, as a two's-complement int16.
std::int16_t low_16_bits(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v) & 0xFFFFu;
  return static_cast<std::int16_t>(u >= 0x8000u ? static_cast<std::int32_t>(u) - 0x10000
                                                : static_cast<std::int32_t>(u));
}

// Largest |coeffs[i]|, starting from 0 and replaced only by a strictly larger magnitude.
double largest_magnitude(std::int32_t count, const double* coeffs) {
  double m = 0.0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (std::fabs(coeffs[i]) > m) m = std::fabs(coeffs[i]);
  }
  return m;
}

// out(i) = rint(maxvalue (coeffs[i] / m)), or 0 for every i when m is not positive.
template <typename Store>
void normalize(std::int32_t count, double maxvalue, const double* coeffs, Store store) {
  const double m = largest_magnitude(count, coeffs);
  for (std::int32_t i = 0; i < count; ++i) {
    store(i, m > 0.0 ? round_to_int32(maxvalue * (coeffs[i] / m)) : 0);
  }
}

}  // namespace

void mkfilter_coef_in_one_set(std::int32_t n, const double* xcoeffs, const double* ycoeffs,
                              double* out_coeffs) {
  for (std::int32_t i = 0; i < n; ++i)
    out_coeffs[i] = xcoeffs[i];
  for (std::int32_t i = 0; i < n; ++i)
    out_coeffs[n + i] = ycoeffs[i];
}

void mkfilter_scale_coef_in_one_set(std::int32_t n, double scale, const double* xcoeffs,
                                    const double* ycoeffs, double* out_coeffs) {
  out_coeffs[0] = scale;
  mkfilter_coef_in_one_set(n, xcoeffs, ycoeffs, out_coeffs + 1);
}

void mkfilter_normalize_coeffs_int(std::int32_t count, std::int32_t maxvalue, const double* coeffs,
                                   std::int32_t* out_coeffs) {
  normalize(count, static_cast<double>(maxvalue), coeffs,
            [out_coeffs](std::int32_t i, std::int32_t v) { out_coeffs[i] = v; });
}

void mkfilter_normalize_coeffs_short(std::int32_t count, std::int16_t maxvalue,
                                     const double* coeffs, std::int16_t* out_coeffs) {
  normalize(count, static_cast<double>(maxvalue), coeffs,
            [out_coeffs](std::int32_t i, std::int32_t v) { out_coeffs[i] = low_16_bits(v); });
}

void mkfilter_normalize_scale_coeffs_int(std::int32_t count, std::int32_t maxvalue,
                                         const double* coeffs, std::int32_t* out_coeffs) {
  if (count < 1) return;
  out_coeffs[0] = round_to_int32(static_cast<double>(maxvalue) * coeffs[0]);
  mkfilter_normalize_coeffs_int(count - 1, maxvalue, coeffs + 1, out_coeffs + 1);
}

}  // namespace zel::filter
