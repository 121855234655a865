// Filter design, the RC sections and the coefficient packaging and normalising calls.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/api/mk_filter_net.hpp"

using Qor::ZelLib::mkFilterNet;
using zel_fuzz::Documented;
using zel_fuzz::Fail;

namespace {

// Feeds decoded arguments to the filter design, RC section, packing and normalising calls and
// checks what comes back. Each round picks one of four groups and builds its own arrays, so rounds
// do not depend on each other. Design compares the returned count with ExpectedCount, a separate
// model of the count rules that must change together with the designer.
const std::vector<std::string> kFamilies{"Be", "Bu", "Ch", "Re", "Pi"};
const std::vector<std::string> kPasses{"Lp", "Hp", "Bp", "Bs", "Ap"};

// Coefficient count the designer documents for a code pair and order. Only the exact two-letter
// texts are codes: a text with anything after them, an embedded NUL included, is not.
int ExpectedCount(const std::string& f, const std::string& p, int order) {
  const bool band = p == "Bp" || p == "Bs";
  const bool shaped = band || p == "Lp" || p == "Hp";
  // This family is tested before the shaped check because it accepts "Ap", which the others do
  // not.
  if (f == "Re") return (band || p == "Ap") ? 3 : 1;
  if (!shaped) return 1;
  if (f == "Pi") return 2;
  if (f != "Be" && f != "Bu" && f != "Ch") return 1;
  // An order outside the family's range falls back to a single coefficient. The limit of 10
  // applies to "Be" only; the other two families are clamped on the next line instead.
  if (order < 0 || (f == "Be" && order > 10)) return 1;
  // Orders above 32 count as 32, and a band filter doubles the poles. Order 2 with "Lp" gives 3
  // coefficients; order 40 with "Bp" gives 2 * 32 + 1 = 65.
  const int poles = order < 32 ? order : 32;
  return (band ? 2 * poles : poles) + 1;
}

void Design(zel_fuzz::FuzzInput& in) {
  const std::string f = in.Code(kFamilies);
  const std::string p = in.Code(kPasses);
  const int order = in.Int32(INT32_MIN, INT32_MAX);
  const double value = in.Double();
  // Half of the draws stay between 0 and half the sample rate, where corners are meaningful; the
  // others may be any double.
  const double alpha1 = in.Bool() ? in.Finite(0.0, 0.5) : in.Double();
  const double alpha2 = in.Bool() ? in.Finite(0.0, 0.5) : in.Double();
  std::vector<double> x;
  std::vector<double> y;
  const int count = mkFilterNet::mkfilter(f, value, p, order, alpha1, alpha2, x, y);
  // The upper limit is the largest band design, 2 * 32 + 1.
  if (count < 1 || count > 65) Fail("count outside 1 ... 65");
  if (x.size() != static_cast<std::size_t>(count) || y.size() != x.size()) Fail("array lengths");
  if (count != ExpectedCount(f, p, order)) Fail("count differs from the documented one");
  // NaN is accepted here because the corners and value may be extreme. The length checks come
  // first, as y[0] needs a non-empty array.
  if (!(y[0] == 1 || std::isnan(y[0]))) Fail("leading denominator coefficient not 1");
}

void Sections(zel_fuzz::FuzzInput& in) {
  std::vector<double> x;
  std::vector<double> y;
  const int rate = in.Int32(INT32_MIN, INT32_MAX);
  const double r1 = in.Double();
  const double r2 = in.Double();
  const double c = in.Double();
  const double correction = in.Double();
  const int count = in.Bool()
                        ? mkFilterNet::mkfilter_QOR(rate, r1, r2, c, correction, x, y)
                        : mkFilterNet::mkfilter_QOR(rate, r1, r2, c, in.Double(), correction, x, y);
  // Both overloads must give two coefficients per array. The leading denominator must be exactly 1
  // whatever the arguments, so NaN is not tolerated here as it is in Design.
  if (count != 2 || x.size() != 2 || y.size() != 2 || y[0] != 1) Fail("RC section layout");
  (void)mkFilterNet::mkfilter_highpass_coeff(rate, in.Double());
}

void Packaging(zel_fuzz::FuzzInput& in) {
  const std::vector<double> a = in.Doubles(40);
  const std::vector<double> b = in.Doubles(40);
  const int n = in.Int32(-3, 45);
  std::vector<double> out;
  // The test n > 0 comes first, since a negative n cast to size_t would become huge.
  const bool fits =
      n > 0 && static_cast<std::size_t>(n) <= a.size() && static_cast<std::size_t>(n) <= b.size();
  if (in.Bool()) {
    const bool ok = Documented([&] { mkFilterNet::mkfilter_coef_in_one_set(n, a, b, out); });
    // Packing must succeed exactly when n is positive and within both arrays, so wrong refusals
    // are caught as well as wrong acceptances.
    if (ok != fits) Fail("packing accepted or refused wrongly");
    if (ok && out.size() != 2 * static_cast<std::size_t>(n)) Fail("packed length");
  } else {
    const double scale = in.Double();
    const bool ok =
        Documented([&] { mkFilterNet::mkfilter_scale_coef_in_one_set(n, scale, a, b, out); });
    // The scaled layout has one element more than the plain one: n = 3 gives 7 instead of 6.
    if (ok && out.size() != 2 * static_cast<std::size_t>(n) + 1) Fail("scaled packed length");
  }
}

void Normalising(zel_fuzz::FuzzInput& in) {
  const std::vector<double> c = in.Doubles(40);
  switch (in.Byte() % 3) {
    case 0: {
      const auto maxvalue = static_cast<short>(in.Int(INT16_MIN, INT16_MAX));
      std::vector<std::int16_t> out;
      if (!Documented([&] { mkFilterNet::mkfilter_normalize_coeffs_short(maxvalue, c, out); }))
        return;
      if (out.size() != c.size()) Fail("short length");
      break;
    }
    case 1: {
      const int maxvalue = in.Int32(INT32_MIN, INT32_MAX);
      std::vector<std::int32_t> out;
      if (!Documented([&] { mkFilterNet::mkfilter_normalize_coeffs_int(maxvalue, c, out); }))
        return;
      if (out.size() != c.size()) Fail("int length");
      // The magnitude is taken in 64 bits because that of INT32_MIN does not fit in 32: a maxvalue
      // of -2147483648 gives the bound 2147483648.
      const std::int64_t bound = std::llabs(static_cast<std::int64_t>(maxvalue));
      for (const std::int32_t v : out)
        if (std::llabs(static_cast<std::int64_t>(v)) > bound) Fail("normalised beyond maxvalue");
      break;
    }
    default: {
      const int maxvalue = in.Int32(INT32_MIN, INT32_MAX);
      std::vector<std::int32_t> out;
      if (!Documented([&] { mkFilterNet::mkfilter_normalize_scale_coeffs_int(maxvalue, c, out); }))
        return;
      // Only the length is checked here; the maxvalue bound of the previous case is not applied to
      // this variant.
      if (out.size() != c.size()) Fail("scaled int length");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    switch (in.Byte() % 4) {
      case 0:
        Design(in);
        break;
      case 1:
        Sections(in);
        break;
      case 2:
        Packaging(in);
        break;
      default:
        Normalising(in);
        break;
    }
  }
  return 0;
}
