/// zel.signal: Savitzky-Golay coefficients with SciPy's signature, the recursive-filter designer,
/// RC sections, coefficient packing and integer normalisation, and the block filter object.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "binding_support.hpp"
#include "designer_diagnostics.hpp"
#include "pickling.hpp"
#include "subjects.hpp"
#include "zel/filter/direct_form.hpp"
#include "zel/zel.hpp"

namespace zelpy {

namespace {

using Qor::ZelLib::EnFilterTypeNet;
using Qor::ZelLib::mkFilterNet;
using ZelLibNet::CZelFilterNet;

constexpr std::int64_t kMaxWindow = std::int64_t{1} << 24;

// Savitzky-Golay coefficients.

/// pos as an integer sample offset; the library's windows are centred on a sample.
std::int64_t savgol_pos(py::handle pos, std::int64_t window_length) {
  // Without a pos the centre sample is used: a window of 5 gives 2, while a window of 4 would need
  // 1.5, which falls between samples and is refused.
  if (pos.is_none()) {
    if (window_length % 2 == 0) {
      throw_not_implemented(
          "savgol_coeffs: pos=None with an even window_length=" + std::to_string(window_length) +
          " (centre between two samples) is not supported; give an integer pos");
    }
    return window_length / 2;
  }
  // Anything with __index__ except a bool is read exactly, over the whole int32 range. The window
  // test is left to the caller, so a value such as -1 passes here.
  if (PyIndex_Check(pos.ptr()) && !PyBool_Check(pos.ptr())) {
    return as_int32(pos, INT32_MIN, INT32_MAX, "savgol_coeffs", "pos");
  }
  const double p = as_double(pos, "savgol_coeffs", "pos");
  // NaN fails p == floor(p) and an infinity fails isfinite; both then fail the window test and
  // raise ValueError. With a window of 5, 2.5 raises NotImplementedError and 7.5 raises
  // ValueError.
  if (p != std::floor(p) || !std::isfinite(p)) {
    if (!(p >= 0 && p < static_cast<double>(window_length))) {
      throw py::value_error("pos must be nonnegative and less than window_length.");
    }
    throw_not_implemented("savgol_coeffs: pos=" + format_double(p) +
                          " is not supported (only whole sample positions)");
  }
  // Clamping keeps the cast in range for a huge whole p: 1e300 becomes 2^24 and -1e300 becomes -1.
  // No window exceeds 2^24, so the caller still refuses both.
  return static_cast<std::int64_t>(std::clamp(p, -1.0, static_cast<double>(kMaxWindow)));
}

// Validates first, solves with the GIL released, then scales the library's wrapped coefficients
// and puts them in the order that use asks for. The checks that raise Python errors stand outside
// the released block.
py::array_t<double> savgol_coeffs(IntArg window_obj, IntArg polyorder_obj, IntArg deriv_obj,
                                  double delta, IntArg pos_obj, const std::string& use) {
  const char* fn = "savgol_coeffs";
  const std::int32_t window = as_int32(window_obj, 1, kMaxWindow, fn, "window_length");
  const std::int32_t polyorder = as_int32(polyorder_obj, 0, INT32_MAX, fn, "polyorder");
  const std::int32_t deriv = as_int32(deriv_obj, 0, INT32_MAX, fn, "deriv");
  if (polyorder >= window) throw py::value_error("polyorder must be less than window_length.");
  const std::int64_t pos = savgol_pos(pos_obj, window);
  if (pos < 0 || pos >= window) {
    throw py::value_error("pos must be nonnegative and less than window_length.");
  }
  if (use != "conv" && use != "dot") throw py::value_error("`use` must be 'conv' or 'dot'");
  // The array is created while the GIL is held; the released block touches only its raw data
  // through o.
  py::array_t<double> out(window);
  double* o = out.mutable_data();
  // A polynomial of degree polyorder has no derivative above that order, so deriv=3 with
  // polyorder=2 gives zeros. The return comes before the test of delta, which therefore does not
  // matter here.
  if (deriv > polyorder) {
    std::fill(o, o + window, 0.0);
    return out;
  }
  // delta enters only through the divisor delta^deriv, so a smoothing call (deriv 0) accepts any
  // value, zero included.
  if (deriv > 0 && (!std::isfinite(delta) || delta == 0)) {
    throw_value_error(fn, "delta", "finite and non-zero", delta);
  }
  {
    const ReleaseGilIf release(true);
    std::vector<double> c(static_cast<std::size_t>(window));
    const auto nl = static_cast<int>(pos);
    // nl samples lie left of the evaluation point and window - 1 - nl to its right; with the point
    // itself they fill the window. Window 5 with pos 1 gives 1 and 3.
    CZelFilterNet::savgol(c, window, nl, window - 1 - nl, deriv, polyorder);
    // The library gives the coefficient of k^deriv; the derivative is deriv! / delta^deriv times.
    double scale = 1.0;
    // deriv=3 gives 2 * 3 = 6, and delta=0.5 then divides by 0.125 for a scale of 48. From deriv
    // 171 on the factorial overflows to infinity, which the finite check after the block catches.
    for (int k = 2; k <= deriv; ++k)
      scale *= k;
    if (deriv > 0) scale /= std::pow(delta, deriv);
    // Weight of offset k = i - pos sits at c[(window - k) mod window]; 'conv' is reversed.
    for (std::int32_t i = 0; i < window; ++i) {
      // Window 5, pos 2: i=0 has k=-2 and slot 7 mod 5 = 2, i=2 has k=0 and slot 0, i=4 has k=2
      // and slot 3. Under 'conv' the weight of i=0 lands in o[4].
      const std::int64_t k = i - pos;
      const std::int64_t slot = ((window - k) % window + window) % window;
      const double w =
          deriv > 0 ? c[static_cast<std::size_t>(slot)] * scale : c[static_cast<std::size_t>(slot)];
      o[use == "dot" ? i : window - 1 - i] = w;
    }
  }
  for (std::int32_t i = 0; i < window; ++i) {
    if (!std::isfinite(o[i])) {
      throw_arithmetic_error("savgol_coeffs: the coefficients are not finite (delta=" +
                             format_double(delta) + ", deriv=" + std::to_string(deriv) + ")");
    }
  }
  return out;
}

// Filter design.

/// A designed filter: H(z) = sum b[k] z^-k / sum a[k] z^-k, a[0] = 1, with its gains.
struct FilterDesign {
  std::vector<double> b;
  std::vector<double> a;
  double dc_gain = 0;
  double center_gain = 0;
  double hf_gain = 0;
  double center = 0;  ///< frequency of center_gain, as a fraction of the sample rate
};

/// |H(e^{2 pi i f})| at f (fraction of the sample rate).
double gain_at(const std::vector<double>& b, const std::vector<double>& a, double f) {
  // z1 is one step of z^-1. At f=0 it is 1, so the sums below are plain coefficient sums; at f=0.5
  // it is -1 and the signs alternate.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f);
  std::complex<double> num = 0;
  std::complex<double> den = 0;
  std::complex<double> zk = 1;
  for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    if (k < b.size()) num += b[k] * zk;
    if (k < a.size()) den += a[k] * zk;
    zk *= z1;
  }
  // A zero denominator gives inf, or NaN where the numerator vanishes too; check_reference_gain
  // refuses both.
  return std::abs(num) / std::abs(den);
}

// Turns raw coefficients into a FilterDesign for design_filter and rc_section. center is a
// fraction of the sample rate and only decides where center_gain is measured.
FilterDesign finish_design(const char* fn, std::vector<double> b, std::vector<double> a,
                           double center) {
  for (const auto* v : {&b, &a}) {
    for (double c : *v) {
      if (!std::isfinite(c)) {
        throw_arithmetic_error(std::string(fn) + ": the design has a non-finite coefficient (" +
                               format_double(c) + ")");
      }
    }
  }
  FilterDesign d;
  // The gains are measured before b and a are moved into the result; after the moves the two
  // vectors no longer hold the design.
  d.dc_gain = gain_at(b, a, 0.0);
  d.center_gain = gain_at(b, a, center);
  d.hf_gain = gain_at(b, a, 0.5);
  d.center = center;
  d.b = std::move(b);
  d.a = std::move(a);
  return d;
}

/// |H| where the designer normalises the design to 1: dc (Lp, Bs, Ap), Nyquist (Hp), the mean of
/// the band edges (Bp).
double reference_gain(const std::string& pass, const std::vector<double>& b,
                      const std::vector<double>& a, double alpha1, double alpha2) {
  // A "Bp" with edges 0.1 and 0.2 is measured at 0.15. For a resonator both alphas are equal, so
  // the mean is the resonance itself.
  if (pass == "Hp") return gain_at(b, a, 0.5);
  if (pass == "Bp") return gain_at(b, a, (alpha1 + alpha2) / 2);
  return gain_at(b, a, 0.0);
}

/// A design whose real coefficients no longer give gain 1 where it was normalised (poles crowded
/// near the unit circle: high orders at corners far from a quarter of the sample rate) cannot
/// be held in double precision; ArithmeticError rather than a wrong filter.
void check_reference_gain(const char* fn, const std::string& pass, double gain) {
  // The negated comparison also refuses a NaN gain, which 0/0 in gain_at produces. A gain of
  // 1.0000005 passes and 1.00001 does not.
  if (!(std::fabs(gain - 1.0) <= 1e-6)) {
    throw_arithmetic_error(std::string(fn) + ": the design cannot be held in double precision: " +
                           "its gain at the normalisation point (" +
                           (pass == "Hp"   ? "Nyquist"
                            : pass == "Bp" ? "band centre"
                                           : "dc") +
                           ") is " + format_double(gain) + " instead of 1");
  }
}

// Ties the name accepted from Python to the two-letter code that the designer takes.
struct Family {
  const char* code;
  const char* name;
};
constexpr Family kFamilies[] = {{"Be", "bessel"},
                                {"Bu", "butterworth"},
                                {"Ch", "chebyshev"},
                                {"Re", "resonator"},
                                {"Pi", "pi"}};

const char* family_code(const std::string& family, const char* fn) {
  for (const Family& f : kFamilies) {
    if (family == f.name) return f.code;
  }
  throw py::value_error(std::string(fn) +
                        ": family must be 'bessel', 'butterworth', 'chebyshev', 'resonator' or "
                        "'pi', got '" +
                        family + "'");
}

// Several spellings lead to one code: 'bandpass', 'band' and 'pass' all give "Bp". Later decisions
// use the code, and the caller's spelling is kept for error messages.
const char* pass_code(const std::string& btype, const char* fn) {
  if (btype == "lowpass" || btype == "low") return "Lp";
  if (btype == "highpass" || btype == "high") return "Hp";
  if (btype == "bandpass" || btype == "band" || btype == "pass") return "Bp";
  if (btype == "bandstop" || btype == "stop") return "Bs";
  if (btype == "allpass") return "Ap";
  throw py::value_error(std::string(fn) +
                        ": btype must be 'lowpass', 'highpass', 'bandpass', 'bandstop' or "
                        "'allpass', got '" +
                        btype + "'");
}

/// A frequency as a fraction of the sample rate, checked to lie in (0, 0.5).
double fraction(double f, double fs, const char* fn, const char* name) {
  // 100 Hz at fs=1000 gives 0.1. Both ends are excluded, and the negated test also refuses NaN.
  // The callers have already made sure that fs is positive and finite.
  const double alpha = f / fs;
  if (!(alpha > 0 && alpha < 0.5) || !std::isfinite(f)) {
    throw py::value_error(std::string(fn) + ": " + name +
                          " must lie strictly between 0 and the Nyquist frequency (" +
                          format_double(fs / 2) + "), got " + format_double(f));
  }
  return alpha;
}

// Maps the names to codes, rejects unsupported pairs, turns the frequencies into fractions and
// folds rp or q into one value; then it designs without the GIL and measures the result. An order,
// rp or q that does not apply to the family raises instead of being ignored.
FilterDesign design_filter(const std::string& family, const std::string& btype, ArrayLike freq_obj,
                           IntArg order_obj, FloatArg rp_obj, FloatArg q_obj, FloatArg fs_obj) {
  const char* fn = "design_filter";
  const std::string f = family_code(family, fn);
  const std::string p = pass_code(btype, fn);
  const bool band = p == "Bp" || p == "Bs";
  const bool classical = f == "Be" || f == "Bu" || f == "Ch";
  double fs = 1.0;
  if (!fs_obj.is_none()) {
    fs = as_double(fs_obj, fn, "fs");
    if (!(fs > 0) || !std::isfinite(fs)) throw_value_error(fn, "fs", "positive and finite", fs);
  }
  if (f == "Re" && p != "Bp" && p != "Bs" && p != "Ap") {
    throw py::value_error(
        "design_filter: a resonator is a 'bandpass', 'bandstop' or 'allpass', "
        "got '" +
        btype + "'");
  }
  if (p == "Ap" && f != "Re") {
    throw py::value_error("design_filter: 'allpass' needs family 'resonator', got '" + family +
                          "'");
  }
  if (f == "Pi" && p != "Hp" && p != "Bp") {
    throw py::value_error(
        "design_filter: a 'pi' section has its pole at dc and is normalised at "
        "high frequency or band centre: btype must be 'highpass' or "
        "'bandpass', got '" +
        btype + "'");
  }
  // Frequencies: a pair for the classical and PI band designs, one for everything else.
  DoubleArray freq = as_double_array(freq_obj, fn, "freq");
  // A resonator takes a single frequency even as a band design, so band alone does not decide the
  // count.
  const bool pair = band && f != "Re";
  if ((pair && freq.size() != 2) || (!pair && freq.size() != 1) || freq.ndim() > 1) {
    throw py::value_error(std::string(fn) + ": freq must be " +
                          (pair ? "a pair [low, high]" : "one frequency") + " for a " + family +
                          " " + btype + ", got " + std::to_string(freq.size()) + " values");
  }
  const double alpha1 = fraction(freq.data()[0], fs, fn, "freq");
  // A single frequency serves as both alphas, so that the later mean (alpha1 + alpha2) / 2 is that
  // frequency itself.
  const double alpha2 = pair ? fraction(freq.data()[1], fs, fn, "freq") : alpha1;
  if (pair && !(alpha1 < alpha2)) {
    throw py::value_error("design_filter: freq must be increasing, got [" +
                          format_double(freq.data()[0]) + ", " + format_double(freq.data()[1]) +
                          "]");
  }
  int order = 1;
  if (classical) {
    if (order_obj.is_none())
      throw py::value_error("design_filter: order is required for a " + family);
    // Bessel stops at 10 for band designs too. A band design has two poles per order, so 16 there
    // and 32 elsewhere both mean at most 32 poles.
    const int max_order = f == "Be" ? 10 : band ? 16 : 32;
    order = as_int32(order_obj, 1, max_order, fn, "order");
  } else if (!order_obj.is_none()) {
    throw py::value_error("design_filter: order does not apply to a " + family);
  }
  // One slot carries the family's own parameter to the designer: -rp for chebyshev, q for a
  // resonator, 0 for the rest.
  double value = 0;
  if (f == "Ch") {
    if (rp_obj.is_none()) throw py::value_error("design_filter: rp is required for chebyshev");
    const double rp = as_double(rp_obj, fn, "rp");
    if (!(rp > 0) || !std::isfinite(rp))
      throw_value_error(fn, "rp", "positive and finite (dB)", rp);
    // The caller gives a positive ripple in dB and the designer gets it negated: rp=0.5 is passed
    // as -0.5.
    value = -rp;
  } else if (!rp_obj.is_none()) {
    throw py::value_error("design_filter: rp applies to chebyshev only");
  }
  if (f == "Re") {
    // The designer reads q = 0 as an infinite Q: poles on the unit circle, a filter that does
    // not decay and whose response at the resonance is 0/0.
    if (q_obj.is_none()) throw py::value_error("design_filter: q is required for a resonator");
    const double q = as_double(q_obj, fn, "q");
    if (!(q > 0) || !std::isfinite(q)) throw_value_error(fn, "q", "positive and finite", q);
    value = q;
  } else if (!q_obj.is_none()) {
    throw py::value_error("design_filter: q applies to resonator only");
  }
  std::vector<double> b;
  std::vector<double> a;
  std::vector<std::string> lines;
  {
    // The designer works on arguments already converted to C++ values, so it can run without the
    // GIL. diagnostics must live around the call, and its lines are copied out before it is
    // destroyed.
    const ReleaseGilIf release(true);
    DesignerDiagnostics diagnostics;
    mkFilterNet::mkfilter(f, value, p, order, alpha1, alpha2, b, a);
    lines = diagnostics.lines();
  }
  // Python warnings need the GIL, which is held again here. They come before the checks below, so
  // a design that is then refused has still shown its lines.
  warn_lines(lines);
  // b and a are moved from here on, so the gain check below reads d.b and d.a.
  FilterDesign d = finish_design(fn, std::move(b), std::move(a), (alpha1 + alpha2) / 2);
  check_reference_gain(fn, p, reference_gain(p, d.b, d.a, alpha1, alpha2));
  return d;
}

FilterDesign rc_section(IntArg fs_obj, double r1, double r2, double c, FloatArg amp_obj,
                        double correction) {
  const char* fn = "rc_section";
  const int fs = as_int32(fs_obj, 1, INT32_MAX, fn, "fs");
  for (const auto& [name, v] : {std::pair{"r1", r1}, std::pair{"r2", r2}, std::pair{"c", c},
                                std::pair{"correction", correction}}) {
    if (!(v > 0) || !std::isfinite(v)) throw_value_error(fn, name, "positive and finite", v);
  }
  std::vector<double> b;
  std::vector<double> a;
  if (amp_obj.is_none()) {
    mkFilterNet::mkfilter_QOR(fs, r1, r2, c, correction, b, a);
  } else {
    const double amp = as_double(amp_obj, fn, "amplification");
    require_finite(amp, fn, "amplification");
    mkFilterNet::mkfilter_QOR(fs, r1, r2, c, amp, correction, b, a);
  }
  // center_gain is taken at a quarter of the sample rate, whatever the values of the parts.
  return finish_design(fn, std::move(b), std::move(a), 0.25);
}

// Packing and normalisation.

void check_n(std::int64_t n, std::size_t bn, std::size_t an, const char* fn) {
  // n < 1 is tested first, so the cast to an unsigned type never sees a negative number. An n of
  // 0, as two empty arrays would give, is refused here.
  if (n < 1 || static_cast<std::size_t>(n) > std::min(bn, an)) {
    throw py::value_error(std::string(fn) + ": n must be in [1, " +
                          std::to_string(std::min(bn, an)) + "], got " + std::to_string(n));
  }
}

py::array_t<double> pack_coefficients(ArrayLike b_obj, ArrayLike a_obj, IntArg n_obj,
                                      FloatArg scale_obj) {
  const char* fn = "pack_coefficients";
  DoubleArray b = as_vector(b_obj, fn, "b");
  DoubleArray a = as_vector(a_obj, fn, "a");
  require_finite(span_of(b), fn, "b");
  require_finite(span_of(a), fn, "a");
  std::int64_t n = 0;
  // The lengths must agree only when n is taken from them; with an explicit n, a b of 3 and an a
  // of 5 are accepted up to n=3.
  if (n_obj.is_none()) {
    require_same_size(span_of(b), span_of(a), fn, "b", "a");
    n = b.size();
  } else {
    n = as_int32(n_obj, 1, INT32_MAX, fn, "n");
  }
  check_n(n, static_cast<std::size_t>(b.size()), static_cast<std::size_t>(a.size()), fn);
  const std::vector<double> bv(b.data(), b.data() + b.size());
  const std::vector<double> av(a.data(), a.data() + a.size());
  std::vector<double> out;
  if (scale_obj.is_none()) {
    mkFilterNet::mkfilter_coef_in_one_set(static_cast<int>(n), bv, av, out);
  } else {
    const double scale = as_double(scale_obj, fn, "scale");
    require_finite(scale, fn, "scale");
    mkFilterNet::mkfilter_scale_coef_in_one_set(static_cast<int>(n), scale, bv, av, out);
  }
  return to_array(out);
}

// Prepares the input of the three normalisers. A largest magnitude to scale by exists only for
// non-empty, finite input, so anything else is refused before the library sees it.
std::vector<double> normaliser_input(py::handle coeffs_obj, const char* fn) {
  DoubleArray c = as_vector(coeffs_obj, fn, "coeffs");
  require_min_size(span_of(c), 1, fn, "coeffs");
  require_finite(span_of(c), fn, "coeffs");
  return {c.data(), c.data() + c.size()};
}

// The block filter.

EnFilterTypeNet filter_family(const std::string& family, bool resonator_allowed, const char* fn) {
  // set uses the enumerator's number as an index into codes, so a family added here needs its
  // entry there too.
  if (family == "bessel") return EnFilterTypeNet::Bessel;
  if (family == "butterworth") return EnFilterTypeNet::Butterworth;
  if (family == "chebyshev") return EnFilterTypeNet::Chebyshev;
  // set passes its bandstop flag as resonator_allowed, so the low-pass and high-pass set-ups
  // refuse 'resonator' and the message leaves it out.
  if (family == "resonator" && resonator_allowed) return EnFilterTypeNet::Resonator;
  throw py::value_error(std::string(fn) + ": family must be 'bessel', 'butterworth', " +
                        (resonator_allowed ? "'chebyshev' or 'resonator'" : "or 'chebyshev'") +
                        ", got '" + family + "'");
}

/// CMkFilterNet's design and recursion with a lock: set-up, apply and reset from several threads
/// are serialised.
class BlockFilter {
 public:
  // Converts the arguments while the GIL is held, designs into local vectors without it, and
  // stores the result under the mutex only if it is finite and its gain is right. A refused
  // argument or design leaves the former design and history in place.
  void set(const char* fn, const std::string& family, bool bandstop, py::handle order_obj,
           double f1, double f2, py::handle fs_obj, py::handle rp_obj, py::handle q_obj) {
    const EnFilterTypeNet ft = filter_family(family, bandstop, fn);
    const int fs = as_int32(fs_obj, 1, INT32_MAX, fn, "fs");
    // order_obj is not even converted for a resonator; the other limits are those of
    // design_filter.
    const int order = ft == EnFilterTypeNet::Resonator ? 1
                                                       : as_int32(order_obj, 1,
                                                                  ft == EnFilterTypeNet::Bessel ? 10
                                                                  : bandstop                    ? 16
                                                                             : 32,
                                                                  fn, "order");
    const double alpha1 = fraction(f1, fs, fn, bandstop ? "low" : "cutoff");
    // Only a band-stop reads f2; the other set-ups pass 0. fraction runs first, so a high at or
    // above the Nyquist frequency gets that message and not the one about the order.
    if (bandstop && !(fraction(f2, fs, fn, "high") > alpha1)) {
      throw py::value_error(std::string(fn) + ": high must exceed low");
    }
    double value = 0;
    if (ft == EnFilterTypeNet::Chebyshev) {
      // A missing rp becomes NaN and fails the same test as a bad value, so both raise one
      // ValueError; a missing q below becomes 0 to the same end.
      const double rp = rp_obj.is_none() ? std::nan("") : as_double(rp_obj, fn, "rp");
      if (!(rp > 0) || !std::isfinite(rp)) {
        throw_value_error(fn, "rp", "positive and finite (dB) for chebyshev", rp);
      }
      value = -rp;
    } else if (!rp_obj.is_none()) {
      throw py::value_error(std::string(fn) + ": rp applies to chebyshev only");
    }
    if (ft == EnFilterTypeNet::Resonator) {
      const double q = q_obj.is_none() ? 0.0 : as_double(q_obj, fn, "q");
      if (!(q > 0) || !std::isfinite(q)) throw_value_error(fn, "q", "positive and finite", q);
      value = q;
    } else if (!q_obj.is_none()) {
      throw py::value_error(std::string(fn) + ": q applies to resonator only");
    }
    // The object designs through the public designer with alpha = f / fs: the same design made
    // here first is checked, so that a design with non-finite coefficients leaves the object as
    // it was. Its diagnostic lines are the ones issued; the set-up's own copies are dropped.
    static constexpr const char* codes[] = {"Be", "Bu", "Ch", "Re"};
    // fn is more than a label for messages: its text decides between low-pass and high-pass.
    // Another spelling of "set_lowpass" at the binding would turn the low-pass into a high-pass.
    const std::string pass = bandstop ? "Bs" : std::string(fn) == "set_lowpass" ? "Lp" : "Hp";
    std::vector<std::string> lines;
    bool finite = true;
    double gain = 1.0;
    {
      const ReleaseGilIf release(true);
      std::vector<double> b;
      std::vector<double> a;
      {
        DesignerDiagnostics diagnostics;
        // codes is indexed by the enumerator's value, so its order must follow that of
        // EnFilterTypeNet. The second alpha is 0 except for a band-stop, where 100 and 200 Hz at
        // fs=1000 give 0.1 and 0.2.
        mkFilterNet::mkfilter(codes[static_cast<int>(ft)], value, pass, order, f1 / fs,
                              bandstop ? f2 / fs : 0.0, b, a);
        lines = diagnostics.lines();
        for (const auto* v : {&b, &a}) {
          finite = finite &&
                   std::all_of(v->begin(), v->end(), [](double c) { return std::isfinite(c); });
        }
        // A non-finite design leaves gain at 1, which is never judged because the error for finite
        // is raised first below. Passing f1 / fs twice is enough: only "Bp" reads the alphas, and
        // pass is "Lp", "Hp" or "Bs" here.
        if (finite) gain = reference_gain(pass, b, a, f1 / fs, f1 / fs);
      }
      // This limit must equal the one in check_reference_gain. If they differed, a design could be
      // dropped without an error, or stored and then reported as refused. A NaN gain fails here
      // too.
      if (finite && std::fabs(gain - 1.0) <= 1e-6) {
        // The mutex is taken with the GIL already released and given back before the GIL is taken
        // again. A thread that waited for the mutex while holding the GIL could deadlock with the
        // one that owns it.
        std::lock_guard lock(mutex_);
        // CMkFilterNet's set-up designs these same coefficients (the same codes and alpha =
        // f / fs) and runs them through this recursion; holding it here lets the object save
        // and restore its history.
        filter_.assign(b, a);
        b_ = std::move(b);
        a_ = std::move(a);
        configured_ = true;
      }
    }
    warn_lines(lines);
    // The errors are raised out here, where the GIL is held again and the mutex is free.
    if (!finite) {
      throw_arithmetic_error(std::string(fn) +
                             ": the design has a non-finite coefficient; the filter is unchanged");
    }
    check_reference_gain(fn, pass, gain);
  }

  // Chooses the sample type from the dtype: int32 arrays are filtered as integers and other
  // integer arrays raise TypeError. The rest is read as double, including a list of Python ints,
  // which is no NumPy array and so returns floats.
  py::array apply(ArrayLike data_obj) {
    if (py::isinstance<py::array>(data_obj)) {
      auto array = py::reinterpret_borrow<py::array>(data_obj);
      const char kind = array.dtype().kind();
      if (kind == 'i' || kind == 'u') {
        if (!py::isinstance<py::array_t<std::int32_t>>(array)) {
          throw py::type_error("apply: integer samples must be int32, got " +
                               py::str(array.dtype()).cast<std::string>());
        }
        auto ints = Int32Array::ensure(array);
        if (ints.ndim() != 1) throw py::value_error("apply: data must be one-dimensional");
        // The samples are copied while the GIL is held, because run releases it and another thread
        // could then alter the array.
        return run(std::vector<std::int32_t>(ints.data(), ints.data() + ints.size()));
      }
    }
    DoubleArray data = as_vector(data_obj, "apply", "data");
    // In a recursion a single NaN or inf would stay in the history and spoil later blocks, so it
    // is stopped before it reaches the filter.
    require_finite(span_of(data), "apply", "data");
    return run(std::vector<double>(data.data(), data.data() + data.size()));
  }

  void reset() {
    const ReleaseGilIf release(true);
    std::lock_guard lock(mutex_);
    filter_.clear();
  }

  // Reads the atomic without the mutex, so it does not wait for a block being filtered in another
  // thread.
  bool configured() const { return configured_.load(); }

  /// (b, a) of the design, or (None, None) before a set-up.
  py::tuple ba() {
    std::vector<double> b;
    std::vector<double> a;
    {
      // Both vectors are copied under one lock, so b and a belong to the same design; the arrays
      // are built after the block, where the GIL is held.
      const ReleaseGilIf release(true);
      std::lock_guard lock(mutex_);
      b = b_;
      a = a_;
    }
    // The local copy decides and not configured_, which another thread could have changed since
    // the lock was released.
    if (b.empty()) return py::make_tuple(py::none(), py::none());
    return py::make_tuple(to_array(b), to_array(a));
  }

 private:
  // Filters one block for either sample type and returns an array of that type. The lock covers
  // the whole block, so blocks from two threads follow one another through the shared history.
  template <typename T>
  py::array run(const std::vector<T>& samples) {
    std::vector<T> out;
    {
      const ReleaseGilIf release(true);
      std::lock_guard lock(mutex_);
      // Tested under the lock, so that no set-up or load can fall between the test and the use.
      // The exception frees the lock and takes the GIL back on its way out, and pybind11 then
      // turns it into RuntimeError.
      if (!configured_) throw std::logic_error("CMkFilterNet::Apply: no filter has been set up");
      out = filter_.apply(samples);
    }
    // Only double output can be non-finite; int32 output saturates. The block has already been
    // through the filter at this point, so raising does not undo its effect on the history.
    if constexpr (std::is_same_v<T, double>) {
      for (double v : out) {
        if (!std::isfinite(v)) {
          throw_arithmetic_error(
              "apply: the output overflowed (the design is numerically unstable); reset() "
              "clears the history");
        }
      }
    }
    return to_array(std::span<const T>(out));
  }

 public:
  /// The whole state (design and history), for pickling; b and a are empty before a set-up.
  struct Saved {
    // Tells an object with a design from one without; load compares the coefficients with each
    // other only when it is true.
    bool configured = false;
    std::vector<double> b;
    std::vector<double> a;
    // The recursion names its vectors the other way round: recursion.a equals b, the numerator,
    // and recursion.b equals a, the denominator.
    zel::filter::DirectFormFilter::State recursion;
  };
  Saved save() {
    // The return value is built before the lock is given back, so flag, coefficients and history
    // belong to the same moment.
    const auto lock = lock_releasing_gil(mutex_);
    return {configured_.load(), b_, a_, filter_.state()};
  }
  /// Restores a state of save(); throws ValueError for an inconsistent one.
  void load(const Saved& s) {
    // A configured state holds the coefficients twice, in b and a and in recursion, and the copies
    // must match with their names crossed. b=[1, 2] with a=[1] fails on length alone. An
    // unconfigured state skips this test.
    if (s.configured &&
        (s.b.empty() || s.b.size() != s.a.size() || s.recursion.a != s.b || s.recursion.b != s.a))
      throw py::value_error("BlockFilter: the pickled state has inconsistent coefficients");
    // Restored into a local filter first: if the recursion refuses the state, the exception leaves
    // this object as it was.
    zel::filter::DirectFormFilter f;
    try {
      f.restore(s.recursion);
    } catch (const std::invalid_argument& e) {
      throw py::value_error(std::string("BlockFilter: the pickled state is not a filter (") +
                            e.what() + ")");
    }
    const auto lock = lock_releasing_gil(mutex_);
    filter_ = std::move(f);
    // For an unconfigured state b_ and a_ are emptied whatever s holds, so ba() returns (None,
    // None).
    b_ = s.configured ? s.b : std::vector<double>();
    a_ = s.configured ? s.a : std::vector<double>();
    configured_ = s.configured;
  }

 private:
  // Guards filter_, b_ and a_ together, so that no thread sees the coefficients of one design with
  // the history of another. configured_ is written under it as well.
  std::mutex mutex_;
  // The recursion of the design in direct form (numerator b_, denominator a_) with its history.
  zel::filter::DirectFormFilter filter_;
  // Atomic because configured() reads it outside the lock.
  std::atomic<bool> configured_{false};
  // The design's coefficients, as the designer gives them for the set-up's arguments.
  std::vector<double> b_;
  std::vector<double> a_;
};

// center is left out of the text; it has no Python property either and is carried on by pickling
// and copying.
std::string repr_design(const FilterDesign& d) {
  std::string s = "FilterDesign(b=[";
  for (std::size_t i = 0; i < d.b.size(); ++i)
    s += (i ? ", " : "") + format_double(d.b[i]);
  s += "], a=[";
  for (std::size_t i = 0; i < d.a.size(); ++i)
    s += (i ? ", " : "") + format_double(d.a[i]);
  return s + "], dc_gain=" + format_double(d.dc_gain) +
         ", center_gain=" + format_double(d.center_gain) + ", hf_gain=" + format_double(d.hf_gain) +
         ")";
}

}  // namespace

// Binds the functions and both classes, then adds pickling and copying. That order is needed:
// bound_class finds a class by its attribute on m, and add_copying relies on the __getstate__ and
// __setstate__ that py::pickle defines.
void init_signal(py::module_& m) {
  m.def("savgol_coeffs", &savgol_coeffs, py::arg("window_length"), py::arg("polyorder"),
        py::arg("deriv") = 0, py::arg("delta") = 1.0, py::arg("pos") = py::none(),
        py::arg("use") = "conv",
        R"doc(Savitzky-Golay filter coefficients, as scipy.signal.savgol_coeffs.

Parameters
----------
window_length : int
    Length of the window (1 ... 2**24).
polyorder : int
    Degree of the fitted polynomial, below window_length.
deriv : int
    Order of the derivative (0: smoothing). Above polyorder the coefficients are 0.
delta : float
    Sample spacing, for derivatives.
pos : int, optional
    Position of the evaluation point in the window; the middle by default.
use : {'conv', 'dot'}
    'conv' orders the coefficients for convolution, 'dot' for a dot product with the window.

Returns
-------
ndarray
    window_length coefficients, from the library's normal-equation solve.

Raises
------
ValueError
    For the combinations SciPy refuses (polyorder >= window_length, pos outside the window,
    an unknown use).
NotImplementedError
    For a centre between samples (an even window_length without pos, or a fractional pos).

Examples
--------
>>> import zel.signal
>>> zel.signal.savgol_coeffs(5, 2).round(6)
array([-0.085714,  0.342857,  0.485714,  0.342857, -0.085714])
)doc");

  py::class_<FilterDesign>(m, "FilterDesign",
                           "Recursive filter H(z) = sum b[k] z^-k / sum a[k] z^-k, a[0] = 1.")
      .def_property_readonly(
          "b", [](const FilterDesign& d) { return to_array(d.b); }, "Numerator coefficients.")
      .def_property_readonly(
          "a", [](const FilterDesign& d) { return to_array(d.a); },
          "Denominator coefficients, a[0] = 1.")
      .def_readonly("dc_gain", &FilterDesign::dc_gain, "|H| at 0 (inf with a pole at z = 1).")
      .def_readonly("center_gain", &FilterDesign::center_gain,
                    "|H| at the centre frequency (mean of the band edges, or the corner).")
      .def_readonly("hf_gain", &FilterDesign::hf_gain, "|H| at the Nyquist frequency.")
      .def_property_readonly(
          "ba", [](const FilterDesign& d) { return py::make_tuple(to_array(d.b), to_array(d.a)); },
          "(b, a), as scipy.signal's output='ba'.")
      .def("__repr__", &repr_design);

  // The None defaults let design_filter tell an argument left out from one given, so it can refuse
  // an order, rp or q that does not belong to the family.
  m.def("design_filter", &design_filter, py::arg("family"), py::arg("btype"), py::arg("freq"),
        py::arg("order") = py::none(), py::kw_only(), py::arg("rp") = py::none(),
        py::arg("q") = py::none(), py::arg("fs") = py::none(),
        R"doc(Designs a recursive filter with the library's designer (bilinear transform).

Parameters
----------
family : {'bessel', 'butterworth', 'chebyshev', 'resonator', 'pi'}
btype : {'lowpass', 'highpass', 'bandpass', 'bandstop', 'allpass'}
    'allpass' is a resonator's; a 'pi' (proportional-integral) section is 'highpass' or
    'bandpass'; a resonator is 'bandpass', 'bandstop' or 'allpass'.
freq : float or pair of floats
    Corner frequency, or [low, high] for the band designs of bessel, butterworth, chebyshev and
    pi; the resonance of a resonator. In the units of fs; without fs, as a fraction of the sample
    rate (0.5 is the Nyquist frequency). Strictly between 0 and the Nyquist frequency.
order : int
    Prototype order of bessel (1 ... 10), butterworth and chebyshev (1 ... 32, band designs
    1 ... 16, with twice as many poles). Not used by resonator and pi.
rp : float
    Chebyshev pass-band ripple in dB (positive).
q : float
    Resonator quality factor (positive; required for a resonator).
fs : float, optional
    Sample rate.

Returns
-------
FilterDesign
    b, a, and the gains dc_gain, center_gain and hf_gain. The gain is 1 at dc (lowpass,
    bandstop, allpass), at the Nyquist frequency (highpass) or at the band centre (bandpass).

Raises
------
ValueError
    For invalid combinations and arguments.
ArithmeticError
    When the design has a non-finite coefficient, or cannot be held in double precision: its
    coefficients give a gain further than 1e-6 from 1 where it was normalised (many poles
    crowded near the unit circle).

Warns
-----
ZelWarning
    With the designer's diagnostic lines (for example a resonator that did not converge).

Examples
--------
>>> import zel.signal
>>> d = zel.signal.design_filter('butterworth', 'lowpass', 0.1, 2)
>>> d.b.round(7), d.a.round(7)
(array([0.0674553, 0.1349105, 0.0674553]), array([ 1.       , -1.1429805,  0.4128016]))
)doc");

  m.def("rc_section", &rc_section, py::arg("fs"), py::arg("r1"), py::arg("r2"), py::arg("c"),
        py::kw_only(), py::arg("amplification") = py::none(), py::arg("correction") = 1.0,
        R"doc(First-order RC section 1 + (A - 1) x (one-pole low-pass of unit dc gain).

The pole is at 1 - k / fs with k = correction / ((r1 + r2) c). The dc gain A is amplification,
or (r1 + r2) / r2 without it.

Parameters
----------
fs : int
    Sample rate in samples per second (positive).
r1, r2, c, correction : float
    Resistances, capacitance and the factor on the rate constant (positive).
amplification : float, optional

Returns
-------
FilterDesign
    Two coefficients each in b and a.

Examples
--------
>>> import zel.signal
>>> d = zel.signal.rc_section(1000, 1000.0, 1000.0, 1e-6, amplification=2.0)
>>> d.b, d.a
(array([ 1.5, -0.5]), array([ 1. , -0.5]))
)doc");
  m.def(
      "highpass_coeff",
      [](IntArg fs_obj, double frequency) {
        const int fs = as_int32(fs_obj, 1, INT32_MAX, "highpass_coeff", "fs");
        require_finite(frequency, "highpass_coeff", "frequency");
        // Returns the bare coefficient and not a FilterDesign. By the docstring's formula it falls
        // as frequency rises and reaches 0 at fs / 6.2832, about 159 for fs=1000.
        return mkFilterNet::mkfilter_highpass_coeff(fs, frequency);
      },
      py::arg("fs"), py::arg("frequency"),
      R"doc(Pole coefficient 1 - frequency * 6.2832 / fs of a first-order high-pass.

Examples
--------
>>> import zel.signal
>>> round(zel.signal.highpass_coeff(1000, 10.0), 6)
0.937168
)doc");

  m.def("pack_coefficients", &pack_coefficients, py::arg("b"), py::arg("a"),
        py::arg("n") = py::none(), py::kw_only(), py::arg("scale") = py::none(),
        R"doc(Packs n coefficients of b, then n of a, into one array, headed by scale if given.

Parameters
----------
b, a : array_like
    1-D, finite.
n : int, optional
    Coefficients taken from each (1 ... min(len(b), len(a))); by default all, and then b and a
    must have the same length.
scale : float, optional
    A leading value: the result is [scale, b[:n], a[:n]].

Examples
--------
>>> import zel.signal
>>> zel.signal.pack_coefficients([1.0, 2.0], [3.0, 4.0], scale=0.5)
array([0.5, 1. , 2. , 3. , 4. ])
)doc");
  m.def(
      "normalize_coeffs_int",
      [](ArrayLike coeffs, IntArg maxvalue) {
        const char* fn = "normalize_coeffs_int";
        const int max = as_int32(maxvalue, 1, INT32_MAX, fn, "maxvalue");
        std::vector<std::int32_t> out;
        // In the docstring's example the largest magnitude 0.5 maps to 1000, a factor of 2000,
        // which takes -0.25 to -500 and 0.125 to 250.
        mkFilterNet::mkfilter_normalize_coeffs_int(max, normaliser_input(coeffs, fn), out);
        return to_array(std::span<const std::int32_t>(out));
      },
      py::arg("coeffs"), py::arg("maxvalue"),
      R"doc(int32 coefficients, the largest magnitude scaled to +-maxvalue, rounded to nearest
(ties to even). All-zero input gives zeros.

Examples
--------
>>> import zel.signal
>>> zel.signal.normalize_coeffs_int([0.5, -0.25, 0.125], 1000)
array([1000, -500,  250], dtype=int32)
)doc");
  m.def(
      "normalize_coeffs_short",
      [](ArrayLike coeffs, IntArg maxvalue) {
        const char* fn = "normalize_coeffs_short";
        // The range check stops at 32767, so the cast to short keeps the value.
        const auto max = static_cast<short>(as_int32(maxvalue, 1, 32767, fn, "maxvalue"));
        std::vector<std::int16_t> out;
        mkFilterNet::mkfilter_normalize_coeffs_short(max, normaliser_input(coeffs, fn), out);
        py::array_t<std::int16_t> result(static_cast<py::ssize_t>(out.size()));
        std::copy(out.begin(), out.end(), result.mutable_data());
        return result;
      },
      py::arg("coeffs"), py::arg("maxvalue"),
      R"doc(int16 coefficients, the largest magnitude scaled to +-maxvalue (1 ... 32767).

Examples
--------
>>> import zel.signal
>>> zel.signal.normalize_coeffs_short([1.0, 0.25], 10)
array([10,  2], dtype=int16)
)doc");
  m.def(
      "normalize_scale_coeffs_int",
      [](ArrayLike coeffs, IntArg maxvalue) {
        const char* fn = "normalize_scale_coeffs_int";
        const int max = as_int32(maxvalue, 1, INT32_MAX, fn, "maxvalue");
        std::vector<std::int32_t> out;
        // Two scalings in one call: the first entry is multiplied by maxvalue, 0.5 * 1000 = 500,
        // while the rest share their own factor, 1000 / 2 = 500, which gives 1000 and -500.
        mkFilterNet::mkfilter_normalize_scale_coeffs_int(max, normaliser_input(coeffs, fn), out);
        return to_array(std::span<const std::int32_t>(out));
      },
      py::arg("coeffs"), py::arg("maxvalue"),
      R"doc(The leading scale times maxvalue, then the remaining coefficients normalised among
themselves to +-maxvalue (the layout of pack_coefficients with scale). Values beyond the int32
range saturate.

Examples
--------
>>> import zel.signal
>>> zel.signal.normalize_scale_coeffs_int([0.5, 2.0, -1.0], 1000)
array([ 500, 1000, -500], dtype=int32)
)doc");

  py::class_<BlockFilter>(
      m, "BlockFilter",
      R"doc(A recursive filter that filters blocks of samples and keeps its history between them.

Set it up with set_lowpass, set_highpass or set_bandstop (frequencies in hertz with an integer
sample rate), then call apply on consecutive blocks; reset clears the history. The object is
meant for one thread at a time: calls from several threads are serialised by a lock, never
interleaved within a block.

Examples
--------
>>> import numpy as np, zel.signal
>>> f = zel.signal.BlockFilter()
>>> f.set_lowpass('butterworth', 2, 100.0, 1000)
>>> whole = f.apply(np.ones(8)); f.reset()
>>> bool(np.array_equal(np.concatenate([f.apply(np.ones(3)), f.apply(np.ones(5))]), whole))
True
)doc")
      .def(py::init<>())
      .def(
          "set_lowpass",
          [](BlockFilter& f, const std::string& family, IntArg order, double cutoff, IntArg fs,
             FloatArg rp) {
            // The 0.0 fills the unused second frequency, and py::none() stands for q, which set
            // refuses for any family but a resonator.
            f.set("set_lowpass", family, false, order, cutoff, 0.0, fs, rp, py::none());
          },
          py::arg("family"), py::arg("order"), py::arg("cutoff"), py::arg("fs"), py::kw_only(),
          py::arg("rp") = py::none(),
          "Designs a low-pass ('bessel', 'butterworth' or 'chebyshev' with rp in dB) with its "
          "corner at cutoff (Hz) for the sample rate fs (int), and clears the history.")
      .def(
          "set_highpass",
          [](BlockFilter& f, const std::string& family, IntArg order, double cutoff, IntArg fs,
             FloatArg rp) {
            f.set("set_highpass", family, false, order, cutoff, 0.0, fs, rp, py::none());
          },
          py::arg("family"), py::arg("order"), py::arg("cutoff"), py::arg("fs"), py::kw_only(),
          py::arg("rp") = py::none(), "As set_lowpass, for a high-pass.")
      .def(
          "set_bandstop",
          [](BlockFilter& f, const std::string& family, IntArg order, double low, double high,
             IntArg fs, FloatArg rp,
             FloatArg q) { f.set("set_bandstop", family, true, order, low, high, fs, rp, q); },
          py::arg("family"), py::arg("order"), py::arg("low"), py::arg("high"), py::arg("fs"),
          py::kw_only(), py::arg("rp") = py::none(), py::arg("q") = py::none(),
          "Designs a band-stop between low and high (Hz); family also 'resonator' (order not "
          "used, q its quality factor, positive, notch at low), and clears the history.")
      .def("apply", &BlockFilter::apply, py::arg("data"),
           R"doc(Filters one block, continuing from the history of the previous blocks.

float64 samples (anything NumPy converts, finite) give float64 output; int32 arrays give int32
output, truncated toward zero and saturated to the int32 range; the two share one history.
Raises RuntimeError before any set-up.)doc")
      .def("reset", &BlockFilter::reset, "Clears the history, keeping the design.")
      .def_property_readonly("configured", &BlockFilter::configured, "True after a set-up call.")
      .def_property_readonly("ba", &BlockFilter::ba,
                             "(b, a): the numerator and denominator of the current design, as the "
                             "designer gives them for the set-up's arguments (frequencies over "
                             "fs); (None, None) before a set-up.");

  // Pickling and copying.
  auto block_class = bound_class<BlockFilter>(m, "BlockFilter");
  // The setter must read the fields in the getter's order. The tuple carries no field names, so a
  // change on one side has to be made on the other too, with the field count and kStateVersion
  // adjusted.
  block_class.def(py::pickle(
      [](BlockFilter& f) {
        const auto s = f.save();
        return make_state(s.configured, to_array(s.b), to_array(s.a), to_array(s.recursion.a),
                          to_array(s.recursion.b), to_array(s.recursion.history));
      },
      [](const py::tuple& t) {
        StateReader r(t, "BlockFilter", 6);
        BlockFilter::Saved s;
        s.configured = r.next<bool>();
        s.b = r.next_doubles();
        s.a = r.next_doubles();
        s.recursion.a = r.next_doubles();
        s.recursion.b = r.next_doubles();
        s.recursion.history = r.next_doubles();
        auto f = std::make_unique<BlockFilter>();
        // load checks the fields against each other; if it throws, the unique_ptr frees the new
        // object and Python gets no filter.
        f->load(s);
        return f;
      }));
  // Copies through save and load, since the mutex rules out a copy constructor. The copy takes the
  // history along and has its own lock, so both objects can continue the same stream separately.
  add_copying(block_class, [](BlockFilter& f) {
    auto copy = std::make_unique<BlockFilter>();
    copy->load(f.save());
    return copy;
  });

  auto design_class = bound_class<FilterDesign>(m, "FilterDesign");
  // The gains are stored next to the coefficients and taken back as they were, without being
  // measured again, so an infinite dc_gain survives the round trip.
  design_class.def(py::pickle(
      [](const FilterDesign& d) {
        return make_state(to_array(d.b), to_array(d.a), d.dc_gain, d.center_gain, d.hf_gain,
                          d.center);
      },
      [](const py::tuple& t) {
        StateReader s(t, "FilterDesign", 6);
        FilterDesign d;
        d.b = s.next_doubles();
        d.a = s.next_doubles();
        // The pointers follow the order of make_state above. Swapping two of them would raise no
        // error, as all four fields are plain floats, but would mix up the gains.
        for (double* v : {&d.dc_gain, &d.center_gain, &d.hf_gain, &d.center})
          *v = s.next<double>();
        return d;
      }));
  // FilterDesign holds plain values only, so its copy constructor is enough here.
  add_copying(design_class);
}

}  // namespace zelpy
