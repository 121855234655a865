// mkFilterNet: design and packaging adapters over the core filter functions.

#include "zel/api/mk_filter_net.hpp"

#include <cstddef>
#include <utility>

#include "zel/api/platform.hpp"
#include "zel/filter/coefficient_packing.hpp"
#include "zel/filter/design.hpp"
#include "zel/filter/mkfilter.hpp"

namespace Qor::ZelLib {

namespace {

// Throws the platform's index error unless every input holds at least n values (n >= 1).
void require_inputs(std::size_t n, const std::vector<double>& a, const std::vector<double>& b) {
  // The emptiness tests matter when n is 0, which mkfilter_scale_coef_in_one_set can pass: 0 is
  // never greater than a size, so an empty input would otherwise get through.
  if (a.empty() || b.empty() || n > a.size() || n > b.size()) {
    throw System::IndexOutOfRangeException();
  }
}

}  // namespace

int mkFilterNet::mkfilter(const std::string& filtertype, double value, const std::string& passtype,
                          int order, double alpha1, double alpha2, std::vector<double>& xcoeffs,
                          std::vector<double>& ycoeffs) {
  // The number of coefficients is known only after the design, so it runs in local arrays of the
  // maximum size. The caller's arrays stay untouched if either allocation fails.
  std::vector<double> x(zel::filter::kMaxDesignCoefficients, 0.0);
  std::vector<double> y(zel::filter::kMaxDesignCoefficients, 0.0);
  // The whole texts, not their c_str(): a text with an embedded NUL is not a code.
  const zel::filter::DesignCodes codes = zel::filter::read_design_codes(filtertype, passtype);
  const int count =
      zel::filter::design(codes, value, order, alpha1, alpha2, x.data(), y.data()).count;
  // Shrinking does not reallocate, so the values stay in place. A second-order Butterworth
  // low-pass keeps three values in each array.
  x.resize(static_cast<std::size_t>(count));
  y.resize(static_cast<std::size_t>(count));
  xcoeffs = std::move(x);
  ycoeffs = std::move(y);
  return count;
}

// The two overloads differ only by the Amplification argument. Leaving it out of a call still
// compiles and selects this one, with the last number taken as Correction.
int mkFilterNet::mkfilter_QOR(int SamplesPerSecond, double R1, double R2, double C,
                              double Correction, std::vector<double>& xcoeffs,
                              std::vector<double>& ycoeffs) {
  std::vector<double> x(2, 0.0);
  std::vector<double> y(2, 0.0);
  const int count = ::mkfilter_QOR2(SamplesPerSecond, R1, R2, C, Correction, x.data(), y.data());
  xcoeffs = std::move(x);
  ycoeffs = std::move(y);
  return count;
}

int mkFilterNet::mkfilter_QOR(int SamplesPerSecond, double R1, double R2, double C,
                              double Amplification, double Correction, std::vector<double>& xcoeffs,
                              std::vector<double>& ycoeffs) {
  std::vector<double> x(2, 0.0);
  std::vector<double> y(2, 0.0);
  const int count =
      ::mkfilter_QOR1(SamplesPerSecond, R1, R2, C, Amplification, Correction, x.data(), y.data());
  xcoeffs = std::move(x);
  ycoeffs = std::move(y);
  return count;
}

double mkFilterNet::mkfilter_highpass_coeff(int SamplesPerSecond, double Frequency) {
  // The leading :: is needed: inside the class the bare name would find this method again and
  // recurse without end.
  return ::mkfilter_highpass_coeff(SamplesPerSecond, Frequency);
}

void mkFilterNet::mkfilter_coef_in_one_set(int n, const std::vector<double>& xcoeffs,
                                           const std::vector<double>& ycoeffs,
                                           std::vector<double>& out_coeffs) {
  // Zero has to be refused here, because require_inputs accepts it when both inputs hold values.
  if (n <= 0) throw System::IndexOutOfRangeException();
  require_inputs(static_cast<std::size_t>(n), xcoeffs, ycoeffs);
  // Filling a separate array lets out_coeffs be the same vector as one of the inputs, since both
  // are read before it is replaced. For n = 2, {1, 2} and {3, 4} become {1, 2, 3, 4}.
  std::vector<double> out(2 * static_cast<std::size_t>(n));
  ::mkfilter_coef_in_one_set(n, xcoeffs.data(), ycoeffs.data(), out.data());
  out_coeffs = std::move(out);
}

void mkFilterNet::mkfilter_scale_coef_in_one_set(int n, double scale,
                                                 const std::vector<double>& xcoeffs,
                                                 const std::vector<double>& ycoeffs,
                                                 std::vector<double>& out_coeffs) {
  // Unlike in mkfilter_coef_in_one_set, n = 0 is allowed here, because the result still carries
  // the scale; the inputs must hold at least one value even then.
  if (n < 0) throw System::IndexOutOfRangeException();
  require_inputs(static_cast<std::size_t>(n), xcoeffs, ycoeffs);
  // The extra element is for the leading scale: n = 2 with scale 5, {1, 2} and {3, 4} gives {5, 1,
  // 2, 3, 4}.
  std::vector<double> out(2 * static_cast<std::size_t>(n) + 1);
  ::mkfilter_scale_coef_in_one_set(n, scale, xcoeffs.data(), ycoeffs.data(), out.data());
  out_coeffs = std::move(out);
}

void mkFilterNet::mkfilter_normalize_coeffs_short(short maxvalue, const std::vector<double>& coeffs,
                                                  std::vector<std::int16_t>& out_coeffs) {
  // Normalisation needs at least one coefficient to take the largest magnitude from.
  if (coeffs.empty()) throw System::IndexOutOfRangeException();
  std::vector<std::int16_t> out(coeffs.size());
  ::mkfilter_normalize_coeffs_short(static_cast<std::int32_t>(coeffs.size()), maxvalue,
                                    coeffs.data(), out.data());
  out_coeffs = std::move(out);
}

void mkFilterNet::mkfilter_normalize_coeffs_int(int maxvalue, const std::vector<double>& coeffs,
                                                std::vector<std::int32_t>& out_coeffs) {
  if (coeffs.empty()) throw System::IndexOutOfRangeException();
  // With maxvalue 100, {1, -4, 2} has the largest magnitude 4 and becomes {25, -100, 50}; signs
  // are kept.
  std::vector<std::int32_t> out(coeffs.size());
  ::mkfilter_normalize_coeffs_int(static_cast<std::int32_t>(coeffs.size()), maxvalue, coeffs.data(),
                                  out.data());
  out_coeffs = std::move(out);
}

void mkFilterNet::mkfilter_normalize_scale_coeffs_int(int maxvalue,
                                                      const std::vector<double>& coeffs,
                                                      std::vector<std::int32_t>& out_coeffs) {
  if (coeffs.empty()) throw System::IndexOutOfRangeException();
  // The first element stays out of the search for the largest magnitude. With maxvalue 100, {0.5,
  // 1, -2} becomes {50, 50, -100}: 0.5 is multiplied directly, while 1 and -2 are first divided by
  // 2.
  std::vector<std::int32_t> out(coeffs.size());
  ::mkfilter_normalize_scale_coeffs_int(static_cast<std::int32_t>(coeffs.size()), maxvalue,
                                        coeffs.data(), out.data());
  out_coeffs = std::move(out);
}

}  // namespace Qor::ZelLib
