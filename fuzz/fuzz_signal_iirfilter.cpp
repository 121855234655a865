// zel::signal's modern design surface with random arguments: iirfilter over every family,
// analog and digital, its sections and transfer function; zpk2sos with every pairing; the
// conversions and roots; order selection; notch, peak and comb filters; analog responses.
// Documented: std::invalid_argument or zel::numeric_error, nothing else; whatever is returned
// is finite, digital poles lie inside the unit circle and analog ones in the left half plane.

#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/analog_response.hpp"
#include "zel/signal/conversions.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/design_order.hpp"

using zel_fuzz::Fail;
namespace zs = zel::signal;

namespace {

// The first NaN or infinity is reported under the message given in what. An empty span passes, so
// a design without zeros raises no complaint.
void CheckFinite(std::span<const double> v, const char* what) {
  for (const double x : v)
    if (!std::isfinite(x)) Fail(what);
}

// The two parts are tested separately instead of through std::abs, whose result can overflow to
// infinity for large but finite parts.
void CheckFinite(std::span<const std::complex<double>> v, const char* what) {
  for (const auto& x : v)
    if (!(std::isfinite(x.real()) && std::isfinite(x.imag()))) Fail(what);
}

// Checks coefficients for finiteness only; neither a0 nor the position of a section's poles is
// looked at here.
void CheckSections(const std::vector<zs::Section>& sos) {
  for (const auto& s : sos)
    CheckFinite(s, "a section is not finite");
}

// Draws up to 8 roots. With conjugate set, each non-real root is followed at once by its
// conjugate, so the list can reach 16 entries and its polynomial has real coefficients: draws 1
// and 2+3i give 1, 2+3i, 2-3i. Without it, non-real roots may stand alone.
std::vector<std::complex<double>> Roots(zel_fuzz::FuzzInput& in, bool conjugate) {
  std::vector<std::complex<double>> r;
  const int n = in.Int32(0, 8);
  for (int i = 0; i < n; ++i) {
    const std::complex<double> c(in.Double(), in.Bool() ? 0.0 : in.Double());
    r.push_back(c);
    if (conjugate && c.imag() != 0.0) r.push_back(std::conj(c));
  }
  return r;
}

// Draws one set of arguments and passes it to one of three output forms. Poles and gain are judged
// only in the zero-pole form; the other two are checked for finiteness. The two caught exceptions
// count as a proper refusal, while any other type escapes and ends the run.
void Design(zel_fuzz::FuzzInput& in) {
  const auto family = static_cast<zs::FilterType>(in.Int32(0, 4));
  const auto band = static_cast<zs::BandType>(in.Int32(0, 3));
  zs::IirOptions o;
  o.analog = in.Bool();
  o.norm = static_cast<zs::BesselNorm>(in.Int32(0, 2));
  // The bounded branch keeps the ripple in an ordinary range, so that a fair share of draws gets
  // past argument checks and reaches the design itself.
  o.rp = in.Bool() ? in.Double() : in.Finite(0.01, 10.0);
  o.rs = in.Bool() ? in.Double() : in.Finite(1.0, 120.0);
  // Drawn whether or not the design is analog, so the two options also meet in combination.
  if (in.Bool()) o.fs = in.Double();
  // Orders beyond the 32 poles of the designer, bounded so that a run stays short (Bessel
  // orders above 30 take milliseconds each).
  const int order = in.Int32(-2, family == zs::FilterType::bessel ? 34 : 90);
  std::vector<double> wn;
  // The count does not depend on the band shape, so a shape can meet too few or too many corners.
  const int corners = in.Int32(0, 3);
  for (int i = 0; i < corners; ++i)
    wn.push_back(in.Bool() ? in.Double() : in.Finite(0.0, o.analog ? 100.0 : 1.0));
  const int form = in.Int32(0, 2);
  try {
    if (form == 0) {
      const zs::Zpk d = zs::iirfilter(order, wn, family, band, o);
      CheckFinite(d.z, "a zero is not finite");
      CheckFinite(d.p, "a pole is not finite");
      if (!std::isfinite(d.k) || d.k == 0.0) Fail("a bad gain");
      // The negated comparisons also fail a pole exactly on the boundary. A pole at -1 fails a
      // digital design, since 1 < 1 is false, but passes an analog one, since -1 < 0.
      for (const auto& p : d.p)
        if (o.analog ? !(p.real() < 0.0) : !(std::abs(p) < 1.0)) Fail("an unstable pole");
    } else if (form == 1) {
      CheckSections(zs::iirfilter_sos(order, wn, family, band, o));
    } else {
      const zs::Ba ba = zs::iirfilter_ba(order, wn, family, band, o);
      CheckFinite(ba.b, "b is not finite");
      CheckFinite(ba.a, "a is not finite");
    }
  } catch (const std::invalid_argument&) {
  } catch (const zel::numeric_error&) {
  }
}

// Runs one conversion per call. The inputs are arbitrary, so results are held to finiteness and
// not to stability.
void Conversions(zel_fuzz::FuzzInput& in) {
  const int which = in.Int32(0, 4);
  try {
    if (which == 0) {
      // Braces evaluate left to right, so the zeros take their input before the poles and the
      // gain. Each list decides separately whether its roots come in conjugate pairs.
      zs::Zpk s{Roots(in, in.Bool()), Roots(in, in.Bool()), in.Double()};
      const bool analog = in.Bool();
      const auto pairing = static_cast<zs::Pairing>(in.Int32(0, 2));
      CheckSections(zs::zpk2sos(s, pairing, analog));
    } else if (which == 1) {
      const auto b = in.Doubles(12);
      const auto a = in.Doubles(12);
      const zs::Zpk s = zs::tf2zpk(b, a);
      CheckFinite(s.z, "tf2zpk: a zero is not finite");
      CheckFinite(s.p, "tf2zpk: a pole is not finite");
      if (!std::isfinite(s.k)) Fail("tf2zpk: the gain is not finite");
    } else if (which == 2) {
      // No a0 is forced to 1 here, and the list may be empty. Both conversions share one try
      // block, so a refusal by sos2tf skips sos2zpk for these sections.
      std::vector<zs::Section> sos(static_cast<std::size_t>(in.Int32(0, 4)));
      for (auto& s : sos)
        for (auto& v : s)
          v = in.Double();
      const zs::Ba ba = zs::sos2tf(sos);
      CheckFinite(ba.b, "sos2tf: b is not finite");
      const zs::Zpk z = zs::sos2zpk(sos);
      CheckFinite(z.p, "sos2zpk: a pole is not finite");
    } else if (which == 3) {
      // Both lists are conjugate-closed and the gain is real, so the expanded polynomials have
      // real coefficients.
      const zs::Ba ba = zs::zpk2tf(zs::Zpk{Roots(in, true), Roots(in, true), in.Double()});
      CheckFinite(ba.b, "zpk2tf: b is not finite");
      CheckFinite(ba.a, "zpk2tf: a is not finite");
    } else {
      const auto b = in.Doubles(6);
      const auto a = in.Doubles(6);
      // Covers both ways of choosing frequencies: a count, which may be 0, or an explicit list.
      const auto r = in.Bool() ? zs::freqs(b, a, static_cast<std::size_t>(in.Int32(0, 300)))
                               : zs::freqs(b, a, in.Doubles(4));
      CheckFinite(r.w, "freqs: a frequency is not finite");
      CheckFinite(r.h, "freqs: the response is not finite");
    }
  } catch (const std::invalid_argument&) {
  } catch (const zel::numeric_error&) {
  }
}

// Four of the six selector values go to order selection, one to notch and peak, one to the comb.
void Specials(zel_fuzz::FuzzInput& in) {
  const int which = in.Int32(0, 5);
  try {
    if (which <= 3) {
      const auto wp = in.Doubles(2);
      const auto ws = in.Doubles(2);
      const double gpass = in.Double();
      const double gstop = in.Double();
      const bool analog = in.Bool();
      const std::optional<double> fs =
          in.Bool() ? std::optional<double>(in.Double()) : std::nullopt;
      const zs::OrderSelection o = which == 0   ? zs::buttord(wp, ws, gpass, gstop, analog, fs)
                                   : which == 1 ? zs::cheb1ord(wp, ws, gpass, gstop, analog, fs)
                                   : which == 2 ? zs::cheb2ord(wp, ws, gpass, gstop, analog, fs)
                                                : zs::ellipord(wp, ws, gpass, gstop, analog, fs);
      if (o.N < 0 || o.N > zs::kMaxDesignOrder) Fail("order out of range");
      CheckFinite(o.Wn, "a corner is not finite");
    } else if (which == 4) {
      // With fs at 2.0 the Nyquist frequency is 1, so w0 reads as a fraction of it: 0.5 lies
      // halfway up the band.
      const double w0 = in.Double(), q = in.Double(), fs = in.Bool() ? in.Double() : 2.0;
      const zs::Ba ba = in.Bool() ? zs::iirnotch(w0, q, fs) : zs::iirpeak(w0, q, fs);
      CheckFinite(ba.b, "notch: b is not finite");
      CheckFinite(ba.a, "notch: a is not finite");
    } else {
      const double w0 = in.Double(), q = in.Double(), fs = in.Double();
      const zs::Ba ba =
          zs::iircomb(w0, q, in.Bool() ? zs::CombType::peak : zs::CombType::notch, fs, in.Bool());
      CheckFinite(ba.b, "comb: b is not finite");
    }
  } catch (const std::invalid_argument&) {
  } catch (const zel::numeric_error&) {
  }
}

}  // namespace

// One input runs many cases: a selector is drawn, the chosen function consumes what it needs, and
// the loop goes on until the input is empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    switch (in.Int32(0, 2)) {
      case 0:
        Design(in);
        break;
      case 1:
        Conversions(in);
        break;
      default:
        Specials(in);
        break;
    }
  }
  return 0;
}
