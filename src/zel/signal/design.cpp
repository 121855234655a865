#include "zel/signal/design.hpp"

#include <algorithm>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

#include "zel/core/numeric_error.hpp"
#include "zel/signal/internal/design_support.hpp"
#include "zel/signal/internal/designer_poles.hpp"
#include "zel/signal/internal/messages.hpp"

namespace zel::signal {

namespace {

using Complex = std::complex<double>;
using detail::check_fs;
using detail::fail;
using detail::kPi;
using detail::mul;
using detail::normalised_corner;
using detail::number;
using detail::polyval;
using detail::unrepresentable;

enum class Family { butterworth, chebyshev1, bessel };

struct Request {
  const char* name;
  Family family;
  int order;
  double rp;
  std::span<const double> Wn;
  BandType btype;
  BesselNorm norm;
  std::optional<double> fs;
};

const char* band_name(BandType b) {
  switch (b) {
    case BandType::lowpass:
      return "low-pass";
    case BandType::highpass:
      return "high-pass";
    case BandType::bandpass:
      return "band-pass";
    case BandType::bandstop:
      return "band-stop";
  }
  return "";
}

// Chebyshev ripple factor eps = sqrt(10^(rp/10) - 1); rp must give a finite, positive eps and a
// finite, positive asinh(1/eps) / N.
void check_ripple(const char* name, double rp, int order) {
  if (!(rp > 0.0 && std::isfinite(rp))) fail(name, "rp must be > 0 (dB), got " + number(rp));
  const double eps = std::sqrt(std::pow(10.0, rp / 10.0) - 1.0);
  const double mu = std::asinh(1.0 / eps) / static_cast<double>(order);
  if (!(eps > 0.0 && std::isfinite(eps) && mu > 0.0 && std::isfinite(mu)))
    fail(name, "rp must give a ripple factor representable in double precision, got " + number(rp));
}

// ---------------------------------------------------------------------------------------------
// Bessel prototype.

// Double-double numbers (hi + lo, |lo| <= ulp(hi) / 2) for evaluating theta_N near its roots,
// where double precision loses the value to cancellation. Error-free transformations by
// Knuth's two-sum and Dekker's split product.
struct DD {
  double hi;
  double lo;
};

DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DD quick_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

DD two_prod(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ta = kSplit * a;
  const double ah = ta - (ta - a);
  const double al = a - ah;
  const double tb = kSplit * b;
  const double bh = tb - (tb - b);
  const double bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD operator+(DD x, DD y) {
  const DD s = two_sum(x.hi, y.hi);
  return quick_two_sum(s.hi, s.lo + x.lo + y.lo);
}

DD operator-(DD x) {
  return {-x.hi, -x.lo};
}

DD operator*(DD x, DD y) {
  const DD p = two_prod(x.hi, y.hi);
  return quick_two_sum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

struct DDComplex {
  DD re;
  DD im;
};

DDComplex operator*(DDComplex a, DDComplex b) {
  return {a.re * b.re + -(a.im * b.im), a.re * b.im + a.im * b.re};
}

DDComplex operator+(DDComplex a, DDComplex b) {
  return {a.re + b.re, a.im + b.im};
}

DDComplex scale(DDComplex a, double c) {
  return {a.re * DD{c, 0.0}, a.im * DD{c, 0.0}};
}

// theta_n(s) = (2n - 1) theta_{n-1}(s) + s^2 theta_{n-2}(s), theta_0 = 1, theta_1 = s + 1: the
// value in double-double, the derivative (by the differentiated recurrence) in double.
void reverse_bessel(int n, Complex s, Complex& value, Complex& slope) {
  const DDComplex sd{{s.real(), 0.0}, {s.imag(), 0.0}};
  const DDComplex s2 = sd * sd;
  DDComplex t0{{1.0, 0.0}, {0.0, 0.0}};
  DDComplex t1 = sd + t0;
  Complex d0 = 0.0, d1 = 1.0;
  const Complex s2d = mul(s, s);
  Complex u0 = 1.0, u1 = s + 1.0;
  for (int k = 2; k <= n; ++k) {
    const double c = 2.0 * k - 1.0;
    const DDComplex t2 = scale(t1, c) + s2 * t0;
    const Complex d2 = c * d1 + 2.0 * mul(s, u0) + mul(s2d, d0);
    const Complex u2 = c * u1 + mul(s2d, u0);
    t0 = t1;
    t1 = t2;
    d0 = d1;
    d1 = d2;
    u0 = u1;
    u1 = u2;
  }
  value = n == 0 ? Complex(1.0) : Complex(t1.re.hi + t1.re.lo, t1.im.hi + t1.im.lo);
  slope = n == 0 ? Complex(0.0) : d1;
}

// log10 of theta_N(0) = (2N)! / (2^N N!) = prod_{k=N+1}^{2N} k / 2^N.
double log10_bessel_constant(int n) {
  double s = 0.0;
  for (int k = n + 1; k <= 2 * n; ++k)
    s += std::log10(static_cast<double>(k));
  return s - n * std::log10(2.0);
}

// Roots of theta_N (group delay 1 s at dc) by the Aberth-Ehrlich iteration from a circle of the
// roots' geometric-mean radius, then one Newton polish each; conjugate pairs are averaged.
std::vector<Complex> delay_normalised_poles(int n) {
  const double radius = std::pow(10.0, log10_bessel_constant(n) / n);
  std::vector<Complex> z(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double angle = kPi / 2.0 + kPi * (2.0 * k + 1.0) / (2.0 * n);
    z[static_cast<std::size_t>(k)] = std::polar(radius, angle);
  }
  bool done = false;
  for (int iteration = 0; iteration < 500 && !done; ++iteration) {
    done = true;
    for (std::size_t i = 0; i < z.size(); ++i) {
      Complex f, df;
      reverse_bessel(n, z[i], f, df);
      if (f == 0.0) continue;
      const Complex ratio = f / df;
      Complex repulsion = 0.0;
      for (std::size_t j = 0; j < z.size(); ++j)
        if (j != i) repulsion += 1.0 / (z[i] - z[j]);
      const Complex step = ratio / (1.0 - ratio * repulsion);
      z[i] -= step;
      if (std::abs(step) > 4.0 * std::numeric_limits<double>::epsilon() * std::abs(z[i]))
        done = false;
    }
  }
  if (!done)
    unrepresentable("bessel", "the prototype poles of order " + number(static_cast<long long>(n)) +
                                  " did not converge");
  std::sort(z.begin(), z.end(), [](Complex a, Complex b) { return a.imag() > b.imag(); });
  for (std::size_t i = 0; i < z.size() / 2; ++i) {
    Complex& up = z[i];
    Complex& down = z[z.size() - 1 - i];
    const Complex mean = (up + std::conj(down)) / 2.0;
    up = mean;
    down = std::conj(mean);
  }
  if (n % 2 == 1) z[z.size() / 2] = {z[z.size() / 2].real(), 0.0};
  for (const auto& r : z)
    if (!(std::isfinite(r.real()) && std::isfinite(r.imag()) && r.real() < 0.0))
      unrepresentable("bessel", "the prototype poles of order " +
                                    number(static_cast<long long>(n)) + " did not converge");
  return z;
}

// Orders above the double-double evaluation: the zeros x of the Bessel polynomial
// y_n(x) = (2n - 1) x y_{n-1}(x) + y_{n-2}(x), y_0 = 1, y_1 = 1 + x, are found by the
// Aberth-Ehrlich iteration from Campos and Calderon's asymptotic estimates, and the poles of the
// delay-normalised prototype are 1 / x. Near its zeros y_n is the small difference of terms up
// 10^40 times larger at order 100 and 10^55 at order 200, so the Newton ratio y_n / y_n' is
// formed in 128-digit arithmetic; the iteration itself runs in double.
using Wide = boost::multiprecision::number<boost::multiprecision::cpp_bin_float<128>,
                                           boost::multiprecision::et_off>;

struct WideComplex {
  Wide re;
  Wide im;
};

WideComplex wide_mul(const WideComplex& a, const WideComplex& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

WideComplex wide_add(const WideComplex& a, const WideComplex& b) {
  return {a.re + b.re, a.im + b.im};
}

WideComplex wide_scale(const WideComplex& a, double c) {
  return {a.re * c, a.im * c};
}

// y_n(x) / y_n'(x), with y' from the differentiated recurrence
// y_n' = (2n - 1) (y_{n-1} + x y_{n-1}') + y_{n-2}'.
Complex bessel_newton_ratio(int n, Complex x) {
  const WideComplex wx{Wide(x.real()), Wide(x.imag())};
  WideComplex y0{Wide(1), Wide(0)};
  WideComplex y1{Wide(1) + wx.re, wx.im};
  WideComplex d0{Wide(0), Wide(0)};
  WideComplex d1{Wide(1), Wide(0)};
  for (int k = 2; k <= n; ++k) {
    const double c = 2.0 * k - 1.0;
    const WideComplex y2 = wide_add(wide_scale(wide_mul(wx, y1), c), y0);
    const WideComplex d2 = wide_add(wide_scale(wide_add(y1, wide_mul(wx, d1)), c), d0);
    y0 = y1;
    y1 = y2;
    d0 = d1;
    d1 = d2;
  }
  const Wide den = d1.re * d1.re + d1.im * d1.im;
  if (den == 0) return {0.0, 0.0};
  const Wide re = (y1.re * d1.re + y1.im * d1.im) / den;
  const Wide im = (y1.im * d1.re - y1.re * d1.im) / den;
  return {static_cast<double>(re), static_cast<double>(im)};
}

// Campos and Calderon's estimates of the zeros of y_n, k = 1..n: x_k = a1 k + a2 k^2 +
// j (b0 + b1 k + b2 k^2 + b3 k^3), with a and b rational functions of n.
std::vector<Complex> campos_zeros(int n) {
  if (n == 1) return {Complex(-1.0, 0.0)};
  const auto poly = [](double v, std::initializer_list<double> c) {
    double acc = 0.0;
    for (const double x : c)
      acc = acc * v + x;
    return acc;
  };
  const double N = n;
  const double s = poly(N, {1, -3, 0, 2, 0, 0});
  const double b3 = poly(N, {-8, 16}) / s;
  const double b2 = poly(N, {12, -12, -24}) / s;
  const double b1 = poly(N, {-2, -12, 24, 8}) / s;
  const double b0 = poly(N, {-1, 5, 0, -6, 0}) / s;
  const double r = poly(N, {1, 2, 0, 0});
  const double a1 = poly(N, {-6, -6}) / r;
  const double a2 = 6.0 / r;
  std::vector<Complex> x(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    const double K = k;
    x[static_cast<std::size_t>(k - 1)] = {poly(K, {a2, a1, 0}), poly(K, {b3, b2, b1, b0})};
  }
  return x;
}

std::vector<Complex> delay_normalised_poles_high(int n) {
  std::vector<Complex> x = campos_zeros(n);
  bool done = false;
  for (int iteration = 0; iteration < 500 && !done; ++iteration) {
    done = true;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const Complex ratio = bessel_newton_ratio(n, x[i]);
      if (ratio == 0.0) continue;
      Complex repulsion = 0.0;
      for (std::size_t j = 0; j < x.size(); ++j)
        if (j != i) repulsion += 1.0 / (x[i] - x[j]);
      const Complex step = ratio / (1.0 - ratio * repulsion);
      x[i] -= step;
      if (std::abs(step) > 4.0 * std::numeric_limits<double>::epsilon() * std::abs(x[i]))
        done = false;
    }
  }
  if (!done)
    unrepresentable("bessel", "the prototype poles of order " + number(static_cast<long long>(n)) +
                                  " did not converge");
  std::vector<Complex> z(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    z[i] = 1.0 / x[i];
  std::sort(z.begin(), z.end(), [](Complex a, Complex b) { return a.imag() > b.imag(); });
  for (std::size_t i = 0; i < z.size() / 2; ++i) {
    const Complex mean = (z[i] + std::conj(z[z.size() - 1 - i])) / 2.0;
    z[i] = mean;
    z[z.size() - 1 - i] = std::conj(mean);
  }
  if (n % 2 == 1) z[z.size() / 2] = {z[z.size() / 2].real(), 0.0};
  for (const auto& r : z)
    if (!(std::isfinite(r.real()) && std::isfinite(r.imag()) && r.real() < 0.0))
      unrepresentable("bessel", "the prototype poles of order " +
                                    number(static_cast<long long>(n)) + " did not converge");
  return z;
}

// |H(j w)| of the unit-dc-gain prototype, as a product of ratios |p| / |j w - p|.
double prototype_magnitude(std::span<const Complex> p, double w) {
  double m = 1.0;
  for (const auto& pole : p)
    m *= std::abs(pole) / std::abs(Complex(0.0, w) - pole);
  return m;
}

// Frequency where the prototype is 3 dB down, by bisection on the monotone magnitude.
double three_db_frequency(std::span<const Complex> p) {
  const double target = 1.0 / std::sqrt(2.0);
  double lo = 0.0;
  double hi = 1.0;
  while (prototype_magnitude(p, hi) > target)
    hi *= 2.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = lo + (hi - lo) / 2.0;
    if (mid <= lo || mid >= hi) break;
    if (prototype_magnitude(p, mid) > target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + (hi - lo) / 2.0;
}

// ---------------------------------------------------------------------------------------------
// Classical designs.

void check_reference_gain(const Request& r, const Zpk& d);

// Normalised corners (fractions of Nyquist): w1, and w2 = w1 for a low- or high-pass.
struct Corners {
  double w1;
  double w2;
};

// Checks the order, fs and Wn of a request and returns its corners as fractions of Nyquist.
// Throws std::invalid_argument for an order outside [1, max], a bad fs, the wrong number of
// corners for the band type, a corner outside (0, 1) (or (0, fs/2)), or band corners not
// increasing.
Corners checked_corners(const Request& r) {
  const int maxOrder =
      r.family == Family::bessel ? kBesselDoubleDoubleOrder : detail::kDesignerMaxOrder;
  if (r.order < 1 || r.order > maxOrder)
    fail(r.name, "N must be in [1, " + number(static_cast<long long>(maxOrder)) + "], got " +
                     number(static_cast<long long>(r.order)));
  check_fs(r.name, r.fs);
  const bool band = r.btype == BandType::bandpass || r.btype == BandType::bandstop;
  const std::size_t corners = band ? 2 : 1;
  if (r.Wn.size() != corners)
    fail(r.name, "Wn must hold " + std::string(band ? "2 frequencies" : "1 frequency") + " for a " +
                     band_name(r.btype) + ", got " + number(static_cast<long long>(r.Wn.size())));
  const double w1 = normalised_corner(r.name, "Wn", r.Wn[0], r.fs);
  double w2 = w1;
  if (band) {
    w2 = normalised_corner(r.name, "Wn", r.Wn[1], r.fs);
    if (!(r.Wn[0] < r.Wn[1]) || !(w1 < w2))
      fail(r.name, "Wn must be increasing, got " + detail::list(r.Wn));
  }
  return {w1, w2};
}

// The analog low-pass prototype of the family: N poles, and its gain relative to unit dc gain.
struct Prototype {
  std::vector<Complex> poles;
  double gain;
};

// Prototype poles of the request's family and order (the Chebyshev ripple checked first). An
// even-order Chebyshev prototype starts at the bottom of the ripple, gain 1 / sqrt(1 + eps^2) =
// 10^(-rp/20). The designer places each pole of a conjugate pair (and the real pole of an odd
// order) from its own angle, so the pairs are conjugate only to rounding: they are made exact,
// keeping the upper member, so that every later step keeps them paired. Throws
// zel::numeric_error when the prototype does not have N poles.
Prototype family_prototype(const Request& r) {
  Prototype pr{{}, 1.0};
  switch (r.family) {
    case Family::butterworth:
      pr.poles = detail::butterworth_prototype(r.order);
      break;
    case Family::chebyshev1: {
      check_ripple(r.name, r.rp, r.order);
      pr.poles = detail::chebyshev1_prototype(r.order, r.rp);
      if (r.order % 2 == 0) pr.gain = 1.0 / std::sqrt(std::pow(10.0, 0.1 * r.rp));
      break;
    }
    case Family::bessel:
      pr.poles = bessel_prototype_poles(r.order, r.norm);
      break;
  }
  std::vector<Complex>& p = pr.poles;
  if (p.size() != static_cast<std::size_t>(r.order))
    unrepresentable(r.name, "the prototype has " + number(static_cast<long long>(p.size())) +
                                " poles instead of " + number(static_cast<long long>(r.order)));
  for (std::size_t i = 0; i < p.size() / 2; ++i)
    p[p.size() - 1 - i] = std::conj(p[i]);
  if (p.size() % 2 == 1) p[p.size() / 2].imag(0.0);
  return pr;
}

// Digital gain k: the prototype's gain and prod(-p) times the band transform's factor (w1^N for
// low-pass, bw^N for band-pass, 1 / prod(-p) for high-pass and band-stop), times the bilinear
// map's prod(2 - z_a) / prod(2 - p_a); interleaved factor by factor so that no partial product
// leaves the range of doubles. Returns the complex product; its real part is k.
Complex digital_gain(BandType btype, const Prototype& pr, const detail::MappedDesign& m) {
  Complex g = pr.gain;
  const std::size_t np = m.analog_poles.size();
  const std::size_t nz = m.analog_zeros.size();
  for (std::size_t i = 0; i < np; ++i) {
    Complex f = 1.0;
    if (i < pr.poles.size()) {
      switch (btype) {
        case BandType::lowpass:
          f = -pr.poles[i] * m.w1;
          break;
        case BandType::bandpass:
          f = -pr.poles[i] * (m.w2 - m.w1);
          break;
        case BandType::highpass:
        case BandType::bandstop:
          f = 1.0;  // prod(-p) / prod(-p)
          break;
      }
    }
    if (i < nz) f = mul(f, 2.0 - m.analog_zeros[i]);
    g = mul(g, f / (2.0 - m.analog_poles[i]));
  }
  return g;
}

// The digital design (z, p, k = Re g) after checks that every zero is finite, every pole finite
// and inside the unit circle, k finite and non-zero, and the gain at the reference frequency the
// one promised; throws zel::numeric_error otherwise.
Zpk checked_design(const Request& r, const detail::MappedDesign& m, Complex g) {
  Zpk out;
  out.z = m.digital_zeros;
  out.p = m.digital_poles;
  out.k = g.real();
  for (const auto& z : out.z)
    if (!(std::isfinite(z.real()) && std::isfinite(z.imag())))
      unrepresentable(r.name, "a zero is not finite at Wn=" + detail::list(r.Wn));
  for (const auto& p : out.p)
    if (!(std::isfinite(p.real()) && std::isfinite(p.imag()) && std::abs(p) < 1.0))
      unrepresentable(r.name, "a pole rounds onto or outside the unit circle at Wn=" +
                                  detail::list(r.Wn) + "; the corner is too close to 0 or Nyquist");
  if (!(std::isfinite(out.k) && out.k != 0.0))
    unrepresentable(
        r.name, "the gain " + number(out.k) + " is not representable at Wn=" + detail::list(r.Wn));
  check_reference_gain(r, out);
  return out;
}

// A classical design: the checked corners, the family's prototype, the band transform and
// bilinear map at the corners as fractions of the sample rate (w / 2), and the gain of the result.
Zpk design(const Request& r) {
  const Corners c = checked_corners(r);
  const Prototype pr = family_prototype(r);
  const detail::MappedDesign m =
      detail::transform_and_map(pr.poles, r.btype, c.w1 / 2.0, c.w2 / 2.0);
  return checked_design(r, m, digital_gain(r.btype, pr, m));
}

// H(e^{j w}) from the factors, interleaving zeros and poles.
Complex factored_response(const Zpk& s, double w) {
  const Complex e = std::polar(1.0, w);
  Complex h = s.k;
  const std::size_t n = std::max(s.z.size(), s.p.size());
  for (std::size_t i = 0; i < n; ++i) {
    Complex f = 1.0;
    if (i < s.z.size()) f = e - s.z[i];
    if (i < s.p.size()) f = f / (e - s.p[i]);
    h = h * f;
  }
  return h;
}

// A design holds the gain its band shape promises at its reference frequency (dc for low-pass
// and band-stop, Nyquist for high-pass): 1, or 1 / sqrt(1 + eps^2) for an even-order Chebyshev
// filter. Poles within rounding distance of the unit circle (an extreme ripple or a corner at
// rounding distance from 0 or Nyquist) make the factors' response depart from it; such a design is
// refused when the departure exceeds 1e-6 of the promise, the bound the transfer-function form is
// held to.
void check_reference_gain(const Request& r, const Zpk& d) {
  if (r.btype == BandType::bandpass) return;
  const double w = r.btype == BandType::highpass ? kPi : 0.0;
  const double promised = r.family == Family::chebyshev1 && r.order % 2 == 0
                              ? 1.0 / std::sqrt(std::pow(10.0, 0.1 * r.rp))
                              : 1.0;
  const double g = std::abs(factored_response(d, w));
  if (!(std::fabs(g - promised) <= 1e-6 * promised))
    unrepresentable(r.name, "the poles lie too close to the unit circle to hold the gain at " +
                                number(w) + " rad/sample: " + number(g) + " instead of " +
                                number(promised) + " at Wn=" + detail::list(r.Wn));
}

// sum c[i] x^i by Horner's rule from the top.
Complex horner(std::span<const double> c, Complex x) {
  Complex acc = 0.0;
  for (std::size_t i = c.size(); i-- > 0;)
    acc = acc * x + c[i];
  return acc;
}

// H(j w) of an analog system from its factors, interleaving zeros and poles.
Complex factored_response_analog(const Zpk& s, double w) {
  const Complex e(0.0, w);
  Complex h = s.k;
  const std::size_t n = std::max(s.z.size(), s.p.size());
  for (std::size_t i = 0; i < n; ++i) {
    Complex f = 1.0;
    if (i < s.z.size()) f = e - s.z[i];
    if (i < s.p.size()) f = f / (e - s.p[i]);
    h = h * f;
  }
  return h;
}

// H at the point `at` as k prod(at - z) / prod(at - p), the two products formed apart and divided
// once; where either leaves the range of doubles, the factor-by-factor form instead.
Complex fast_response(const Zpk& s, Complex at, bool analog, double w) {
  Complex num = 1.0, den = 1.0;
  for (const auto& z : s.z)
    num = mul(num, at - z);
  for (const auto& p : s.p)
    den = mul(den, at - p);
  const Complex h = s.k * num / den;
  if (std::isfinite(h.real()) && std::isfinite(h.imag()) && std::isfinite(num.real()) &&
      std::isfinite(num.imag()) && std::abs(den) > 1e-290 && std::abs(num) > 1e-290)
    return h;
  return analog ? factored_response_analog(s, w) : factored_response(s, w);
}

Ba expand_tf(const char* name, const Zpk& zpk);

}  // namespace

namespace detail {

// The transfer function of a design, refused where it no longer reproduces the factored
// response to 1e-6 of its largest value at the check points: digital at dc, Nyquist and every
// pole angle; analog at w = 0, every corner and every pole modulus.
Ba faithful_ba(const char* name, const Zpk& s, bool analog, std::span<const double> corners) {
  Ba ba = expand_tf(name, s);
  std::vector<double> angles = {0.0};
  if (!analog) angles.push_back(kPi);
  for (const double c : corners)
    if (analog) angles.push_back(c);
  for (const auto& p : s.p)
    if (p.imag() >= 0.0) angles.push_back(analog ? std::abs(p) : std::arg(p));
  std::vector<Complex> hz;
  double scale = 0.0;
  for (const double w : angles) {
    hz.push_back(fast_response(s, analog ? Complex(0.0, w) : std::polar(1.0, w), analog, w));
    scale = std::max(scale, std::abs(hz.back()));
  }
  for (std::size_t i = 0; i < angles.size(); ++i) {
    Complex h;
    if (analog) {
      h = polyval(ba.b, Complex(0.0, angles[i])) / polyval(ba.a, Complex(0.0, angles[i]));
    } else {
      const Complex zinv = std::polar(1.0, -angles[i]);
      h = horner(ba.b, zinv) / horner(ba.a, zinv);
    }
    const double err = std::abs(h - hz[i]);
    if (!(err <= 1e-6 * scale))
      unrepresentable(name, "the transfer-function form of this design of order " +
                                number(static_cast<long long>(s.p.size())) +
                                " departs from its factored response by " + number(err / scale) +
                                " of its largest value at " + number(angles[i]) +
                                (analog ? " rad/s" : " rad/sample") +
                                "; use second-order sections");
  }
  return ba;
}

}  // namespace detail

namespace {

// ---------------------------------------------------------------------------------------------
// Conjugate pairs and sections.

bool is_real(Complex c) {
  return c.imag() == 0.0;
}

// One member (positive imaginary part) of each conjugate pair, sorted by real part and, within
// runs of equal real part, by |imag|, each averaged with its partner; then the real roots. A root
// with |imag| <= 100 eps |root| counts as real.
std::vector<Complex> cplxreal(const char* name, std::vector<Complex> z) {
  if (z.empty()) return z;
  const double tol = 100.0 * std::numeric_limits<double>::epsilon();
  std::stable_sort(z.begin(), z.end(), [](Complex a, Complex b) {
    if (a.real() != b.real()) return a.real() < b.real();
    return std::fabs(a.imag()) < std::fabs(b.imag());
  });
  std::vector<Complex> zr, zp, zn;
  for (const auto& c : z) {
    if (std::fabs(c.imag()) <= tol * std::abs(c)) {
      zr.emplace_back(c.real(), 0.0);
    } else if (c.imag() > 0.0) {
      zp.push_back(c);
    } else {
      zn.push_back(c);
    }
  }
  if (zp.size() != zn.size()) fail(name, "complex roots must come in conjugate pairs");
  // Runs of (nearly) equal real part among zp, each sorted by |imag| in both halves.
  std::size_t start = 0;
  while (start < zp.size()) {
    std::size_t stop = start + 1;
    while (stop < zp.size() &&
           zp[stop].real() - zp[stop - 1].real() <= tol * std::abs(zp[stop - 1]))
      ++stop;
    if (stop - start > 1) {
      const auto byImag = [](Complex a, Complex b) {
        return std::fabs(a.imag()) < std::fabs(b.imag());
      };
      std::stable_sort(zp.begin() + static_cast<std::ptrdiff_t>(start),
                       zp.begin() + static_cast<std::ptrdiff_t>(stop), byImag);
      std::stable_sort(zn.begin() + static_cast<std::ptrdiff_t>(start),
                       zn.begin() + static_cast<std::ptrdiff_t>(stop), byImag);
    }
    start = stop;
  }
  std::vector<Complex> out;
  out.reserve(zp.size() + zr.size());
  for (std::size_t i = 0; i < zp.size(); ++i) {
    if (std::abs(zp[i] - std::conj(zn[i])) > tol * std::abs(zn[i]))
      fail(name, "complex roots must come in conjugate pairs");
    out.push_back((zp[i] + std::conj(zn[i])) / 2.0);
  }
  out.insert(out.end(), zr.begin(), zr.end());
  return out;
}

// Coefficients of prod (x - r_i), leading 1 first, expanded root by root.
std::vector<Complex> poly(std::span<const Complex> roots) {
  std::vector<Complex> a(roots.size() + 1, 0.0);
  a[0] = 1.0;
  for (std::size_t n = 0; n < roots.size(); ++n) {
    for (std::size_t j = n + 1; j > 0; --j)
      a[j] = a[j] + mul(a[j - 1], -roots[n]);
  }
  return a;
}

// The section of up to two zeros and two poles with unit gain, right-aligned in b and a.
Section single_section(std::initializer_list<Complex> z, std::initializer_list<Complex> p) {
  Section s{0, 0, 0, 0, 0, 0};
  const auto b = poly(std::vector<Complex>(z));
  const auto a = poly(std::vector<Complex>(p));
  for (std::size_t i = 0; i < b.size(); ++i)
    s[3 - b.size() + i] = b[i].real();
  for (std::size_t i = 0; i < a.size(); ++i)
    s[6 - a.size() + i] = a[i].real();
  return s;
}

// Index of the pole nearest the unit circle (digital) or the imaginary axis (analog); ties: the
// lowest index.
std::size_t idx_worst(std::span<const Complex> p, bool analog) {
  std::size_t best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double d = analog ? std::fabs(p[i].real()) : std::fabs(1.0 - std::abs(p[i]));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

enum class Which { any, real, complex };

// Index of the root in `from` nearest to `to` among the kind asked for (ties: lowest index);
// from.size() when there is none.
std::size_t nearest_idx(std::span<const Complex> from, Complex to, Which which) {
  std::size_t best = from.size();
  double bestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (which == Which::real && !is_real(from[i])) continue;
    if (which == Which::complex && is_real(from[i])) continue;
    const double d = std::abs(from[i] - to);
    if (best == from.size() || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

Complex take(std::vector<Complex>& v, std::size_t i) {
  const Complex c = v[i];
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
  return c;
}

std::size_t count_real(std::span<const Complex> v) {
  return static_cast<std::size_t>(std::count_if(v.begin(), v.end(), is_real));
}

// Throws std::invalid_argument unless every zero and pole and the gain are finite.
void check_finite_zpk(const char* name, const Zpk& zpk) {
  for (const auto& c : zpk.z)
    if (!(std::isfinite(c.real()) && std::isfinite(c.imag())))
      fail(name, "zeros must be finite, got a zero with real part " + number(c.real()));
  for (const auto& c : zpk.p)
    if (!(std::isfinite(c.real()) && std::isfinite(c.imag())))
      fail(name, "poles must be finite, got a pole with real part " + number(c.real()));
  if (!std::isfinite(zpk.k)) fail(name, "k must be finite, got " + number(zpk.k));
}

// The roots left to place in sections: one member of each conjugate pair, then the real roots
// (cplxreal's order).
struct SectionRoots {
  std::vector<Complex> z;
  std::vector<Complex> p;
};

// Pads the shorter of z and p with roots at the origin to equal length; with nearest pairing an
// odd count gets one more pole and zero at the origin, so that every section is of second order.
// Then each is reduced to its pair members and real roots. Throws std::invalid_argument when the
// complex roots are not in conjugate pairs.
SectionRoots section_roots(const char* name, const Zpk& zpk, Pairing pairing) {
  std::vector<Complex> z = zpk.z;
  std::vector<Complex> p = zpk.p;
  if (pairing == Pairing::minimal)
    return {cplxreal(name, std::move(z)), cplxreal(name, std::move(p))};
  if (z.size() < p.size()) z.resize(p.size(), 0.0);
  if (p.size() < z.size()) p.resize(z.size(), 0.0);
  if (p.size() % 2 == 1 && pairing == Pairing::nearest) {
    p.push_back(0.0);
    z.push_back(0.0);
  }
  return {cplxreal(name, std::move(z)), cplxreal(name, std::move(p))};
}

// The section for the pole nearest the unit circle (analog: the imaginary axis), p1, taken with
// its partner and its zeros out of p and z (filled from the last section back):
// - p1 the last real pole: a first-order section with the nearest real zero (minimal pairing:
//   with none when no zero is left);
// - p1 complex, with as many zeros as poles (p1 included) and one real pole and one real zero
//   among the rest: the nearest complex zero and its conjugate, so that the real ones stay
//   together;
// - otherwise p1 with its conjugate (or, real, the real pole next nearest the unit circle), and
//   the zero nearest p1 with its conjugate (complex) or the next nearest real zero (real, or
//   alone when only complex zeros are left).
// Throws std::invalid_argument when no real zero is left where one is needed.
Section next_section(const char* name, std::vector<Complex>& z, std::vector<Complex>& p,
                     Pairing pairing, bool analog) {
  const auto noRealZero = [name]() { fail(name, "no real zero is left to pair with a pole"); };
  const Complex p1 = take(p, idx_worst(p, analog));
  if (is_real(p1) && count_real(p) == 0) {
    if (pairing == Pairing::minimal && z.empty()) return single_section({}, {p1});
    const std::size_t zi = nearest_idx(z, p1, Which::real);
    if (zi == z.size()) noRealZero();
    const Complex z1 = take(z, zi);
    if (pairing == Pairing::minimal) return single_section({z1}, {p1});
    return single_section({z1, 0.0}, {p1, 0.0});
  }
  if (p.size() + 1 == z.size() && !is_real(p1) && count_real(p) == 1 && count_real(z) == 1) {
    const std::size_t zi = nearest_idx(z, p1, Which::complex);
    if (zi == z.size()) noRealZero();
    const Complex z1 = take(z, zi);
    return single_section({z1, std::conj(z1)}, {p1, std::conj(p1)});
  }
  Complex p2;
  if (is_real(p1)) {
    std::vector<std::size_t> realIdx;
    std::vector<Complex> reals;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (is_real(p[i])) {
        realIdx.push_back(i);
        reals.push_back(p[i]);
      }
    p2 = take(p, realIdx[idx_worst(reals, analog)]);
  } else {
    p2 = std::conj(p1);
  }
  if (z.empty()) return single_section({}, {p1, p2});
  const Complex z1 = take(z, nearest_idx(z, p1, Which::any));
  if (!is_real(z1)) return single_section({z1, std::conj(z1)}, {p1, p2});
  // A real zero with only complex zeros left (an odd count of real zeros against conjugate
  // poles, as minimal pairing gives) takes the section alone.
  const std::size_t zi = nearest_idx(z, p1, Which::real);
  if (zi == z.size()) return single_section({z1}, {p1, p2});
  const Complex z2 = take(z, zi);
  return single_section({z1, z2}, {p1, p2});
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::vector<Complex> bessel_prototype_poles(int N, BesselNorm norm) {
  if (N < 1 || N > kMaxBesselOrder)
    fail("bessel", "N must be in [1, " + number(static_cast<long long>(kMaxBesselOrder)) +
                       "], got " + number(static_cast<long long>(N)));
  std::vector<Complex> p =
      N <= kBesselDoubleDoubleOrder ? delay_normalised_poles(N) : delay_normalised_poles_high(N);
  switch (norm) {
    case BesselNorm::delay:
      break;
    case BesselNorm::phase: {
      const double scale = std::pow(10.0, -log10_bessel_constant(N) / N);
      for (auto& c : p)
        c *= scale;
      break;
    }
    case BesselNorm::mag: {
      const double w = three_db_frequency(p);
      for (auto& c : p)
        c /= w;
      break;
    }
  }
  return p;
}

// Orders the designer holds take its path; the others (0 and beyond its 32 poles) the modern one.
Zpk butter(int N, std::span<const double> Wn, BandType btype, std::optional<double> fs) {
  if (N < 1 || N > detail::kDesignerMaxOrder) {
    IirOptions o;
    o.fs = fs;
    o.caller = "butter";
    return iirfilter(N, Wn, FilterType::butter, btype, o);
  }
  return design({"butter", Family::butterworth, N, 0.0, Wn, btype, BesselNorm::phase, fs});
}

Zpk cheby1(int N, double rp, std::span<const double> Wn, BandType btype, std::optional<double> fs) {
  if (N < 1 || N > detail::kDesignerMaxOrder) {
    IirOptions o;
    o.rp = rp;
    o.fs = fs;
    o.caller = "cheby1";
    return iirfilter(N, Wn, FilterType::cheby1, btype, o);
  }
  return design({"cheby1", Family::chebyshev1, N, rp, Wn, btype, BesselNorm::phase, fs});
}

Zpk bessel(int N, std::span<const double> Wn, BandType btype, BesselNorm norm,
           std::optional<double> fs) {
  if (N < 1 || N > kBesselDoubleDoubleOrder) {
    IirOptions o;
    o.norm = norm;
    o.fs = fs;
    o.caller = "bessel";
    return iirfilter(N, Wn, FilterType::bessel, btype, o);
  }
  return design({"bessel", Family::bessel, N, 0.0, Wn, btype, norm, fs});
}

std::vector<Section> butter_sos(int N, std::span<const double> Wn, BandType btype,
                                std::optional<double> fs) {
  return zpk2sos(butter(N, Wn, btype, fs));
}

std::vector<Section> cheby1_sos(int N, double rp, std::span<const double> Wn, BandType btype,
                                std::optional<double> fs) {
  return zpk2sos(cheby1(N, rp, Wn, btype, fs));
}

std::vector<Section> bessel_sos(int N, std::span<const double> Wn, BandType btype, BesselNorm norm,
                                std::optional<double> fs) {
  return zpk2sos(bessel(N, Wn, btype, norm, fs));
}

Ba butter_ba(int N, std::span<const double> Wn, BandType btype, std::optional<double> fs) {
  return detail::faithful_ba("butter", butter(N, Wn, btype, fs), false, {});
}

Ba cheby1_ba(int N, double rp, std::span<const double> Wn, BandType btype,
             std::optional<double> fs) {
  return detail::faithful_ba("cheby1", cheby1(N, rp, Wn, btype, fs), false, {});
}

Ba bessel_ba(int N, std::span<const double> Wn, BandType btype, BesselNorm norm,
             std::optional<double> fs) {
  return detail::faithful_ba("bessel", bessel(N, Wn, btype, norm, fs), false, {});
}

Section resonator_sos(ResonatorType type, double f0, double Q, std::optional<double> fs) {
  const char* name = "resonator_sos";
  check_fs(name, fs);
  const double w = normalised_corner(name, "f0", f0, fs);
  if (!(Q > 0.0 && std::isfinite(Q))) fail(name, "Q must be positive and finite, got " + number(Q));
  const auto kind = type == ResonatorType::bandpass   ? detail::ResonatorKind::bandpass
                    : type == ResonatorType::bandstop ? detail::ResonatorKind::bandstop
                                                      : detail::ResonatorKind::allpass;
  const detail::ResonatorRoots roots = detail::resonator_roots(kind, w / 2.0, Q);
  if (!roots.converged)
    unrepresentable(
        name, "the pole-angle search did not converge at f0=" + number(f0) + ", Q=" + number(Q));
  Section s = single_section({roots.zeros[0], roots.zeros[1]}, {roots.poles[0], roots.poles[1]});
  const Complex at = type == ResonatorType::bandpass ? std::polar(1.0, -kPi * w) : Complex(1.0);
  const std::span<const Section::value_type> c(s);
  const double gain = std::abs(horner(c.subspan(0, 3), at) / horner(c.subspan(3, 3), at));
  for (int i = 0; i < 3; ++i)
    s[static_cast<std::size_t>(i)] /= gain;
  for (const double v : s)
    if (!std::isfinite(v))
      unrepresentable(name, "the section is not finite at f0=" + number(f0) + ", Q=" + number(Q));
  if (!(std::abs(roots.poles[0]) < 1.0))
    unrepresentable(
        name, "the poles round onto the unit circle at f0=" + number(f0) + ", Q=" + number(Q));
  return s;
}

std::vector<Section> zpk2sos(const Zpk& zpk, Pairing pairing, bool analog) {
  const char* name = "zpk2sos";
  if (analog && pairing != Pairing::minimal)
    fail(name, "an analog system must be paired 'minimal'");
  check_finite_zpk(name, zpk);
  if (zpk.z.empty() && zpk.p.empty()) {
    if (analog) return {Section{0.0, 0.0, zpk.k, 0.0, 0.0, 1.0}};
    return {Section{zpk.k, 0.0, 0.0, 1.0, 0.0, 0.0}};
  }
  if (pairing == Pairing::minimal && zpk.p.size() < zpk.z.size())
    fail(name, "minimal pairing needs at least as many poles as zeros, got " +
                   number(static_cast<long long>(zpk.p.size())) + " poles and " +
                   number(static_cast<long long>(zpk.z.size())) + " zeros");
  const std::size_t nSections = (std::max(zpk.z.size(), zpk.p.size()) + 1) / 2;
  SectionRoots roots = section_roots(name, zpk, pairing);
  std::vector<Section> sos(nSections, Section{0, 0, 0, 0, 0, 0});
  for (std::size_t si = nSections; si-- > 0;)
    sos[si] = next_section(name, roots.z, roots.p, pairing, analog);
  if (!roots.p.empty() || !roots.z.empty())
    fail(name, "the zeros and poles do not pair into sections");
  for (std::size_t i = 0; i < 3; ++i)
    sos[0][i] *= zpk.k;
  for (const auto& section : sos)
    for (const double v : section)
      if (!std::isfinite(v))
        unrepresentable(name, "a section's coefficients are not finite in double precision");
  return sos;
}

bool conjugate_paired(std::span<const std::complex<double>> roots) {
  try {
    (void)cplxreal("zpk2tf", std::vector<Complex>(roots.begin(), roots.end()));
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

Ba zpk2tf(const Zpk& zpk) {
  const char* name = "zpk2tf";
  for (const auto* roots : {&zpk.z, &zpk.p})
    for (const auto& c : *roots)
      if (!(std::isfinite(c.real()) && std::isfinite(c.imag())))
        fail(name, "roots must be finite, got a root with real part " + number(c.real()));
  if (!std::isfinite(zpk.k)) fail(name, "k must be finite, got " + number(zpk.k));
  (void)cplxreal(name, zpk.z);
  (void)cplxreal(name, zpk.p);
  return expand_tf(name, zpk);
}

namespace {

// b = k poly(z), a = poly(p), real parts; numeric_error naming `name` where a coefficient is not
// finite.
Ba expand_tf(const char* name, const Zpk& zpk) {
  Ba ba;
  for (const auto& c : poly(zpk.z))
    ba.b.push_back(zpk.k * c.real());
  for (const auto& c : poly(zpk.p))
    ba.a.push_back(c.real());
  for (const auto* coefficients : {&ba.b, &ba.a})
    for (const double c : *coefficients)
      if (!std::isfinite(c))
        unrepresentable(name, "the coefficients of " +
                                  number(static_cast<long long>(coefficients->size() - 1)) +
                                  " roots are not finite in double precision");
  return ba;
}

}  // namespace

}  // namespace zel::signal
