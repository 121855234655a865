// The modern design path: analog prototypes of any order, the analog frequency transforms, the
// bilinear map, and iirfilter over them (digital Butterworth and Chebyshev I designs of order
// 1..32 and Bessel of 1..30 take the designer's path of design.cpp).

#include <algorithm>
#include <cmath>
#include <string>

#include "zel/signal/design.hpp"
#include "zel/signal/internal/design_support.hpp"
#include "zel/signal/internal/designer_poles.hpp"

namespace zel::signal {

namespace {

using detail::Complex;
using detail::fail;
using detail::GainProduct;
using detail::kPi;
using detail::number;
using detail::unrepresentable;

std::string order_text(int n) {
  return number(static_cast<long long>(n));
}

// A system whose gain is held apart from its exponent while it passes through the transforms.
struct Work {
  std::vector<Complex> z;
  std::vector<Complex> p;
  GainProduct k;
};

Work from_zpk(const Zpk& s) {
  return {s.z, s.p, GainProduct(s.k)};
}

Zpk to_zpk(const char* name, Work&& w) {
  Zpk out{std::move(w.z), std::move(w.p), w.k.value().real()};
  if (!std::isfinite(out.k)) unrepresentable(name, "the gain is not finite in double precision");
  return out;
}

void check_system(const char* name, const Zpk& s) {
  for (const auto* roots : {&s.z, &s.p})
    for (const auto& c : *roots)
      if (!(std::isfinite(c.real()) && std::isfinite(c.imag())))
        fail(name, "roots must be finite, got a root with real part " + number(c.real()));
  if (!std::isfinite(s.k)) fail(name, "k must be finite, got " + number(s.k));
  if (s.p.size() < s.z.size())
    fail(name, "the system must have at least as many poles as zeros, got " +
                   order_text(static_cast<int>(s.p.size())) + " poles and " +
                   order_text(static_cast<int>(s.z.size())) + " zeros");
}

void check_frequency(const char* name, const char* arg, double v) {
  if (!(v > 0.0 && std::isfinite(v)))
    fail(name, std::string(arg) + " must be positive and finite, got " + number(v));
}

// k prod(-a) / prod(-b), interleaved.
void times_ratio(GainProduct& g, std::span<const Complex> a, std::span<const Complex> b,
                 Complex shift = 0.0) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i < a.size()) g.times(shift - a[i]);
    if (i < b.size()) g.divide(shift - b[i]);
  }
}

// The two roots h + d and h - d of s^2 - 2 h s + w0^2, d = sqrt(h^2 - w0^2); the one that would
// cancel is w0^2 over the other.
void split(Complex h, double wo, Complex& plus, Complex& minus) {
  const Complex w0sq(wo * wo, 0.0);
  const Complex d = std::sqrt(h * h - w0sq);
  plus = h + d;
  minus = h - d;
  if (std::abs(plus) >= std::abs(minus)) {
    minus = w0sq / plus;
  } else {
    plus = w0sq / minus;
  }
}

// Each root r gives the two roots of the band transform at h = scale(r): all "plus" roots, then
// all "minus" roots.
template <typename F>
std::vector<Complex> split_all(std::span<const Complex> roots, double wo, F scale) {
  std::vector<Complex> out(2 * roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i)
    split(scale(roots[i]), wo, out[i], out[roots.size() + i]);
  return out;
}

void lp2lp(Work& w, double wo) {
  const std::size_t degree = w.p.size() - w.z.size();
  for (auto& c : w.z)
    c *= wo;
  for (auto& c : w.p)
    c *= wo;
  for (std::size_t i = 0; i < degree; ++i)
    w.k.times(wo);
}

void lp2hp(Work& w, double wo) {
  const std::size_t degree = w.p.size() - w.z.size();
  times_ratio(w.k, w.z, w.p);
  for (auto& c : w.z)
    c = wo / c;
  for (auto& c : w.p)
    c = wo / c;
  w.z.resize(w.z.size() + degree, 0.0);
}

void lp2bp(Work& w, double wo, double bw) {
  const std::size_t degree = w.p.size() - w.z.size();
  const auto scale = [bw](Complex r) { return r * (bw / 2.0); };
  w.z = split_all(w.z, wo, scale);
  w.p = split_all(w.p, wo, scale);
  w.z.resize(w.z.size() + degree, 0.0);
  for (std::size_t i = 0; i < degree; ++i)
    w.k.times(bw);
}

void lp2bs(Work& w, double wo, double bw) {
  const std::size_t degree = w.p.size() - w.z.size();
  times_ratio(w.k, w.z, w.p);
  const auto scale = [bw](Complex r) { return (bw / 2.0) / r; };
  w.z = split_all(w.z, wo, scale);
  w.p = split_all(w.p, wo, scale);
  w.z.insert(w.z.end(), degree, Complex(0.0, wo));
  w.z.insert(w.z.end(), degree, Complex(0.0, -wo));
}

// z = (2 fs + s) / (2 fs - s); k times prod(2 fs - z_s) / prod(2 fs - p_s).
void bilinear(Work& w, double fs) {
  const std::size_t degree = w.p.size() - w.z.size();
  const double fs2 = 2.0 * fs;
  times_ratio(w.k, w.z, w.p, fs2);
  for (auto& c : w.z)
    c = (fs2 + c) / (fs2 - c);
  for (auto& c : w.p)
    c = (fs2 + c) / (fs2 - c);
  w.z.resize(w.z.size() + degree, -1.0);
}

// Chebyshev ripple factors eps^2 = 10^(x/10) - 1 that give a finite, positive asinh(1/eps) / N.
void check_decibels(const char* name, const char* arg, double x, int order) {
  if (!(x > 0.0 && std::isfinite(x)))
    fail(name, std::string(arg) + " must be > 0 (dB), got " + number(x));
  const double eps = std::sqrt(std::expm1(std::log(10.0) * x / 10.0));
  const double mu = std::asinh(1.0 / eps) / std::max(order, 1);
  if (!(eps > 0.0 && std::isfinite(eps) && mu > 0.0 && std::isfinite(mu)))
    fail(name, std::string(arg) +
                   " must give a ripple factor representable in double precision, got " +
                   number(x));
}

// The gain a design promises at its reference frequency (dc for low-pass and band-stop, Nyquist
// or infinity for high-pass): 1, or 10^(-rp/20) for even-order Chebyshev I and elliptic designs.
double promised_gain(FilterType f, int order, double rp) {
  if ((f == FilterType::cheby1 || f == FilterType::ellip) && order % 2 == 0)
    return std::pow(10.0, -rp / 20.0);
  return 1.0;
}

// |H| at the reference frequency from the factors: digital dc (z = 1) or Nyquist (z = -1),
// analog s = 0.
// The two products are formed apart and divided once; where either leaves the range of doubles,
// factor by factor through a GainProduct instead.
double reference_gain(const Zpk& d, Complex at) {
  Complex num = 1.0, den = 1.0;
  for (const auto& z : d.z)
    num = detail::mul(num, at - z);
  for (const auto& p : d.p)
    den = detail::mul(den, at - p);
  const double an = std::abs(num), ad = std::abs(den);
  if (an > 1e-290 && an < 1e290 && ad > 1e-290 && ad < 1e290) return std::fabs(d.k) * an / ad;
  GainProduct g(d.k);
  times_ratio(g, d.z, d.p, at);
  return std::abs(g.value());
}

struct Validated {
  std::vector<double> warped;  // rad/s of the analog design that is transformed
};

Validated validate(int N, std::span<const double> Wn, FilterType ftype, BandType btype,
                   const IirOptions& o) {
  const char* name = o.caller;
  const int maxOrder = ftype == FilterType::bessel ? kMaxBesselOrder : kMaxDesignOrder;
  if (N < 0 || N > maxOrder)
    fail(name, "N must be in [0, " + order_text(maxOrder) + "], got " + order_text(N));
  if (o.analog && o.fs)
    fail(name, "fs cannot be given for an analog filter, got fs=" + number(*o.fs));
  detail::check_fs(name, o.fs);
  const bool band = btype == BandType::bandpass || btype == BandType::bandstop;
  const std::size_t corners = band ? 2 : 1;
  if (Wn.size() != corners)
    fail(name, "Wn must hold " + std::string(band ? "2 frequencies" : "1 frequency") + " for a " +
                   (btype == BandType::lowpass    ? "low-pass"
                    : btype == BandType::highpass ? "high-pass"
                    : btype == BandType::bandpass ? "band-pass"
                                                  : "band-stop") +
                   ", got " + order_text(static_cast<int>(Wn.size())));
  Validated v;
  for (const double w : Wn) {
    if (o.analog) {
      if (!(w > 0.0 && std::isfinite(w)))
        fail(name, "Wn must be positive and finite (rad/s), got " + number(w));
      v.warped.push_back(w);
    } else {
      const double f = detail::normalised_corner(name, "Wn", w, o.fs);
      v.warped.push_back(4.0 * std::tan(kPi * f / 2.0));
    }
  }
  if (band && !(Wn[0] < Wn[1] && v.warped[0] < v.warped[1]))
    fail(name, "Wn must be increasing, got " + detail::list(Wn));
  switch (ftype) {
    case FilterType::cheby1:
      check_decibels(name, "rp", o.rp, N);
      break;
    case FilterType::cheby2:
      check_decibels(name, "rs", o.rs, N);
      break;
    case FilterType::ellip:
      check_decibels(name, "rp", o.rp, N);
      check_decibels(name, "rs", o.rs, N);
      if (N >= 2 && !(o.rs > o.rp))
        fail(name, "rs must be greater than rp, got rp=" + number(o.rp) + ", rs=" + number(o.rs));
      break;
    case FilterType::butter:
    case FilterType::bessel:
      break;
  }
  return v;
}

Zpk prototype(FilterType f, int N, const IirOptions& o) {
  switch (f) {
    case FilterType::butter:
      return buttap(N);
    case FilterType::cheby1:
      return cheb1ap(N, o.rp);
    case FilterType::cheby2:
      return cheb2ap(N, o.rs);
    case FilterType::ellip:
      return ellipap(N, o.rp, o.rs);
    case FilterType::bessel:
      return besselap(N, o.norm);
  }
  return {};
}

// The checks every finished design passes: finite roots, digital poles inside the unit circle,
// a finite non-zero gain, and the promised gain at the reference frequency to 1e-6.
void check_design(const char* name, const Zpk& d, FilterType f, int N, BandType btype,
                  const IirOptions& o) {
  for (const auto& z : d.z)
    if (!(std::isfinite(z.real()) && std::isfinite(z.imag())))
      unrepresentable(name, "a zero is not finite in double precision");
  for (const auto& p : d.p)
    if (!(std::isfinite(p.real()) && std::isfinite(p.imag()) &&
          (o.analog ? p.real() < 0.0 : std::abs(p) < 1.0)))
      unrepresentable(name, o.analog ? "a pole rounds onto the imaginary axis"
                                     : "a pole rounds onto or outside the unit circle; the corner "
                                       "is too close to 0 or Nyquist");
  if (!(std::isfinite(d.k) && d.k != 0.0))
    unrepresentable(name, "the gain " + number(d.k) + " is not representable in double precision");
  if (btype == BandType::bandpass || (o.analog && btype == BandType::highpass)) return;
  const Complex at = btype == BandType::highpass ? Complex(-1.0) : Complex(o.analog ? 0.0 : 1.0);
  const double promised = promised_gain(f, N, o.rp);
  const double g = reference_gain(d, at);
  if (!(std::fabs(g - promised) <= 1e-6 * promised))
    unrepresentable(name, "the poles lie too close to the " +
                              std::string(o.analog ? "imaginary axis" : "unit circle") +
                              " to hold the gain at the reference frequency: " + number(g) +
                              " instead of " + number(promised));
}

bool designer_path(FilterType f, int N, const IirOptions& o) {
  if (o.analog || N < 1) return false;
  if (f == FilterType::butter || f == FilterType::cheby1) return N <= detail::kDesignerMaxOrder;
  return f == FilterType::bessel && N <= kBesselDoubleDoubleOrder;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

// Butterworth: p_m = -exp(j pi m / (2N)), m = -N+1, -N+3, ..., N-1 (m = 0 gives the real pole
// -1 exactly); k = 1.
Zpk buttap(int N) {
  if (N < 0 || N > kMaxDesignOrder)
    fail("buttap", "N must be in [0, " + order_text(kMaxDesignOrder) + "], got " + order_text(N));
  Zpk out;
  for (int m = -N + 1; m < N; m += 2) {
    if (m == 0) {
      out.p.emplace_back(-1.0, 0.0);
    } else {
      const double t = kPi * m / (2.0 * N);
      out.p.emplace_back(-std::cos(t), -std::sin(t));
    }
  }
  return out;
}

// Chebyshev I: eps = sqrt(10^(rp/10) - 1), mu = asinh(1/eps) / N, p_m = -sinh(mu + j pi m/(2N));
// k = prod(-p), over sqrt(1 + eps^2) for even N (N = 0: 10^(-rp/20)).
Zpk cheb1ap(int N, double rp) {
  const char* name = "cheb1ap";
  if (N < 0 || N > kMaxDesignOrder)
    fail(name, "N must be in [0, " + order_text(kMaxDesignOrder) + "], got " + order_text(N));
  check_decibels(name, "rp", rp, N);
  Zpk out;
  if (N == 0) {
    out.k = std::pow(10.0, -rp / 20.0);
    return out;
  }
  const double eps_sq = std::expm1(std::log(10.0) * 0.1 * rp);
  const double mu = std::asinh(1.0 / std::sqrt(eps_sq)) / N;
  GainProduct g;
  for (int m = -N + 1; m < N; m += 2) {
    const double t = kPi * m / (2.0 * N);
    // sinh(a + j b) = sinh a cos b + j cosh a sin b
    const Complex p = m == 0 ? Complex(-std::sinh(mu), 0.0)
                             : Complex(-std::sinh(mu) * std::cos(t), -std::cosh(mu) * std::sin(t));
    out.p.push_back(p);
    g.times(-p);
  }
  out.k = g.value().real();
  if (N % 2 == 0) out.k /= std::sqrt(1.0 + eps_sq);
  return out;
}

// Chebyshev II: de = 1 / sqrt(10^(rs/10) - 1), mu = asinh(1/de) / N; zeros j / sin(m pi/(2N))
// for m = -N+1 .. N-1 step 2 without m = 0; poles 1 / (sinh(mu) Re b + j cosh(mu) Im b) for the
// Butterworth poles b; k = prod(-p) / prod(-z).
Zpk cheb2ap(int N, double rs) {
  const char* name = "cheb2ap";
  if (N < 0 || N > kMaxDesignOrder)
    fail(name, "N must be in [0, " + order_text(kMaxDesignOrder) + "], got " + order_text(N));
  check_decibels(name, "rs", rs, N);
  Zpk out;
  if (N == 0) return out;
  const double de = 1.0 / std::sqrt(std::expm1(std::log(10.0) * 0.1 * rs));
  const double mu = std::asinh(1.0 / de) / N;
  for (int m = -N + 1; m < N; m += 2) {
    if (m != 0) out.z.emplace_back(0.0, 1.0 / std::sin(m * kPi / (2.0 * N)));
    const Complex b = m == 0
                          ? Complex(-1.0, 0.0)
                          : Complex(-std::cos(kPi * m / (2.0 * N)), -std::sin(kPi * m / (2.0 * N)));
    out.p.push_back(1.0 / Complex(std::sinh(mu) * b.real(), std::cosh(mu) * b.imag()));
  }
  GainProduct g;
  times_ratio(g, out.p, out.z);
  out.k = g.value().real();
  return out;
}

// Bessel: the reverse Bessel polynomial's roots (bessel_prototype_poles), k = prod(-p) for unit
// gain at dc; N = 0 is the unit system.
Zpk besselap(int N, BesselNorm norm) {
  if (N < 0 || N > kMaxBesselOrder)
    fail("besselap", "N must be in [0, " + order_text(kMaxBesselOrder) + "], got " + order_text(N));
  Zpk out;
  if (N == 0) return out;
  out.p = bessel_prototype_poles(N, norm);
  GainProduct g;
  for (const auto& p : out.p)
    g.times(-p);
  out.k = g.value().real();
  return out;
}

Zpk lp2lp_zpk(const Zpk& lowpass, double wo) {
  const char* name = "lp2lp_zpk";
  check_system(name, lowpass);
  check_frequency(name, "wo", wo);
  Work w = from_zpk(lowpass);
  lp2lp(w, wo);
  return to_zpk(name, std::move(w));
}

Zpk lp2hp_zpk(const Zpk& lowpass, double wo) {
  const char* name = "lp2hp_zpk";
  check_system(name, lowpass);
  check_frequency(name, "wo", wo);
  Work w = from_zpk(lowpass);
  lp2hp(w, wo);
  return to_zpk(name, std::move(w));
}

Zpk lp2bp_zpk(const Zpk& lowpass, double wo, double bw) {
  const char* name = "lp2bp_zpk";
  check_system(name, lowpass);
  check_frequency(name, "wo", wo);
  check_frequency(name, "bw", bw);
  Work w = from_zpk(lowpass);
  lp2bp(w, wo, bw);
  return to_zpk(name, std::move(w));
}

Zpk lp2bs_zpk(const Zpk& lowpass, double wo, double bw) {
  const char* name = "lp2bs_zpk";
  check_system(name, lowpass);
  check_frequency(name, "wo", wo);
  check_frequency(name, "bw", bw);
  Work w = from_zpk(lowpass);
  lp2bs(w, wo, bw);
  return to_zpk(name, std::move(w));
}

Zpk bilinear_zpk(const Zpk& analog, double fs) {
  const char* name = "bilinear_zpk";
  check_system(name, analog);
  check_frequency(name, "fs", fs);
  for (const auto* roots : {&analog.z, &analog.p})
    for (const auto& c : *roots)
      if (c == Complex(2.0 * fs, 0.0)) fail(name, "a root at s = 2 fs maps to infinity");
  Work w = from_zpk(analog);
  bilinear(w, fs);
  return to_zpk(name, std::move(w));
}

Zpk iirfilter(int N, std::span<const double> Wn, FilterType ftype, BandType btype,
              const IirOptions& o) {
  const char* name = o.caller;
  const Validated v = validate(N, Wn, ftype, btype, o);
  if (designer_path(ftype, N, o)) {
    switch (ftype) {
      case FilterType::butter:
        return butter(N, Wn, btype, o.fs);
      case FilterType::cheby1:
        return cheby1(N, o.rp, Wn, btype, o.fs);
      default:
        return bessel(N, Wn, btype, o.norm, o.fs);
    }
  }
  Work w = from_zpk(prototype(ftype, N, o));
  if (w.z.size() > w.p.size()) unrepresentable(name, "the prototype has more zeros than poles");
  switch (btype) {
    case BandType::lowpass:
      lp2lp(w, v.warped[0]);
      break;
    case BandType::highpass:
      lp2hp(w, v.warped[0]);
      break;
    case BandType::bandpass:
      lp2bp(w, std::sqrt(v.warped[0] * v.warped[1]), v.warped[1] - v.warped[0]);
      break;
    case BandType::bandstop:
      lp2bs(w, std::sqrt(v.warped[0] * v.warped[1]), v.warped[1] - v.warped[0]);
      break;
  }
  if (!o.analog) bilinear(w, 2.0);
  Zpk d{std::move(w.z), std::move(w.p), w.k.value().real()};
  check_design(name, d, ftype, N, btype, o);
  return d;
}

std::vector<Section> iirfilter_sos(int N, std::span<const double> Wn, FilterType ftype,
                                   BandType btype, const IirOptions& o) {
  return zpk2sos(iirfilter(N, Wn, ftype, btype, o), o.analog ? Pairing::minimal : Pairing::nearest,
                 o.analog);
}

Ba iirfilter_ba(int N, std::span<const double> Wn, FilterType ftype, BandType btype,
                const IirOptions& o) {
  const Zpk d = iirfilter(N, Wn, ftype, btype, o);
  return detail::faithful_ba(o.caller, d, o.analog, o.analog ? Wn : std::span<const double>{});
}

Zpk cheby2(int N, double rs, std::span<const double> Wn, BandType btype, std::optional<double> fs) {
  IirOptions o;
  o.rs = rs;
  o.fs = fs;
  o.caller = "cheby2";
  return iirfilter(N, Wn, FilterType::cheby2, btype, o);
}

Zpk ellip(int N, double rp, double rs, std::span<const double> Wn, BandType btype,
          std::optional<double> fs) {
  IirOptions o;
  o.rp = rp;
  o.rs = rs;
  o.fs = fs;
  o.caller = "ellip";
  return iirfilter(N, Wn, FilterType::ellip, btype, o);
}

}  // namespace zel::signal
