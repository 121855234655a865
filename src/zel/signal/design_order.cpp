#include "zel/signal/design_order.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "zel/signal/internal/design_support.hpp"
#include "zel/signal/internal/elliptic.hpp"

namespace zel::signal {

namespace {

using detail::fail;
using detail::kPi;
using detail::number;

enum class Kind { butter, cheby, ellip };

// The requirements in the prewarped (digital: tan(pi w / 2)) or analog frequencies.
struct Requirements {
  const char* name;
  std::vector<double> passb;
  std::vector<double> stopb;
  int type;  // 1 low-pass, 2 high-pass, 3 band-stop, 4 band-pass
  bool analog;
  std::optional<double> fs;
  double gpass;
  double gstop;
};

Requirements validate(const char* name, std::span<const double> wp, std::span<const double> ws,
              double gpass, double gstop, bool analog, std::optional<double> fs) {
  if (!(gpass > 0.0 && std::isfinite(gpass)))
    fail(name, "gpass must be positive and finite (dB), got " + number(gpass));
  if (!(gstop > 0.0 && std::isfinite(gstop)))
    fail(name, "gstop must be positive and finite (dB), got " + number(gstop));
  if (gpass > gstop)
    fail(name,
         "gpass must not exceed gstop, got gpass=" + number(gpass) + ", gstop=" + number(gstop));
  if (wp.size() != ws.size() || wp.empty() || wp.size() > 2)
    fail(name, "wp and ws must hold one or two frequencies each, got " +
                   number(static_cast<long long>(wp.size())) + " and " +
                   number(static_cast<long long>(ws.size())));
  if (analog && fs) fail(name, "fs cannot be given for an analog filter, got fs=" + number(*fs));
  detail::check_fs(name, fs);
  Requirements s{name, {}, {}, 0, analog, fs, gpass, gstop};
  // Edges may lie on the ends of the band: 0, and digital Nyquist, whose prewarped frequency
  // tan(pi / 2) rounds to a finite 1.6e16. An edge at 0 gives order 0.
  const auto edge = [&](const char* arg, double w) {
    if (analog) {
      if (!(w >= 0.0 && std::isfinite(w)))
        fail(name, std::string(arg) + " must be >= 0 and finite (rad/s), got " + number(w));
      return w;
    }
    if (fs) {
      const double f = 2.0 * w / *fs;
      if (!(w >= 0.0 && w <= *fs / 2.0 && f <= 1.0))
        fail(name, std::string(arg) + " must be in [0, fs/2] = [0, " + number(*fs / 2.0) +
                       "], got " + number(w));
      return std::tan(kPi * f / 2.0);
    }
    if (!(w >= 0.0 && w <= 1.0))
      fail(name, std::string(arg) + " must be in [0, 1], got " + number(w));
    return std::tan(kPi * w / 2.0);
  };
  for (std::size_t i = 0; i < wp.size(); ++i) {
    s.passb.push_back(edge("wp", wp[i]));
    s.stopb.push_back(edge("ws", ws[i]));
  }
  if (wp.size() == 2) {
    if (!(wp[0] < wp[1] && ws[0] < ws[1]))
      fail(name,
           "wp and ws must be increasing, got wp=" + detail::list(wp) + ", ws=" + detail::list(ws));
    if (!((ws[0] < wp[0] && wp[1] < ws[1]) || (wp[0] < ws[0] && ws[1] < wp[1])))
      fail(name, "the passband must lie strictly inside the stopband or enclose it, got wp=" +
                     detail::list(wp) + ", ws=" + detail::list(ws));
  } else if (!(wp[0] != ws[0])) {
    fail(name, "wp and ws must differ, got " + number(wp[0]));
  }
  s.type = 2 * (static_cast<int>(wp.size()) - 1) + 1 + (wp[0] >= ws[0] ? 1 : 0);
  return s;
}

double pow10m1(double x) {
  return std::expm1(std::log(10.0) * x);
}

// The order of a filter of selectivity nat: Butterworth log10(GS / GP) / (2 log10 nat),
// Chebyshev acosh(sqrt(GS / GP)) / acosh(nat), elliptic K(1/nat^2) K'(m1) / (K'(1/nat^2) K(m1))
// with GS = 10^(gstop/10) - 1, GP = 10^(gpass/10) - 1, m1 = GP / GS.
double order_of(Kind kind, double nat, double gpass, double gstop) {
  // An edge at 0 (nat infinite) or gpass = gstop (m1 = 1): the limit of every formula.
  if (std::isinf(nat) || gpass == gstop) return 0.0;
  const double GSTOP = std::pow(10.0, 0.1 * std::fabs(gstop));
  const double GPASS = std::pow(10.0, 0.1 * std::fabs(gpass));
  switch (kind) {
    case Kind::butter:
      return std::log10((GSTOP - 1.0) / (GPASS - 1.0)) / (2.0 * std::log10(nat));
    case Kind::cheby:
      return std::acosh(std::sqrt((GSTOP - 1.0) / (GPASS - 1.0))) / std::acosh(nat);
    case Kind::ellip:
      break;
  }
  const double arg1_sq = pow10m1(0.1 * gpass) / pow10m1(0.1 * gstop);
  const double arg0_sq = 1.0 / (nat * nat);
  return detail::ellipk(arg0_sq) * detail::ellipkm1(arg1_sq) /
         (detail::ellipkm1(arg0_sq) * detail::ellipk(arg1_sq));
}

// The selectivity of band-stop edges with the passband edge `ind` moved to wp:
// min over the stop edges of |ws (p0 - p1) / (ws^2 - p0 p1)|.
double band_stop_nat(double wp, std::size_t ind, const Requirements& s) {
  std::vector<double> p = s.passb;
  p[ind] = wp;
  double nat = INFINITY;
  for (const double w : s.stopb)
    nat = std::min(nat, std::fabs(w * (p[0] - p[1]) / (w * w - p[0] * p[1])));
  return nat;
}

// The order band_stop_nat gives, for the minimisation over the passband edges. The elliptic
// order here is K(1/nat^2) K(1 - m1) / (K(1 - 1/nat^2) K(m1)) with K of the complements formed
// by subtraction.
double band_stop_order(double wp, std::size_t ind, const Requirements& s, Kind kind) {
  const double nat = band_stop_nat(wp, ind, s);
  if (kind != Kind::ellip || std::isinf(nat) || s.gpass == s.gstop)
    return order_of(kind, nat, s.gpass, s.gstop);
  const double GSTOP = std::pow(10.0, 0.1 * s.gstop);
  const double GPASS = std::pow(10.0, 0.1 * s.gpass);
  const double arg1 = std::sqrt((GPASS - 1.0) / (GSTOP - 1.0));
  const double arg0 = 1.0 / nat;
  return detail::ellipk(arg0 * arg0) * detail::ellipk(1.0 - arg1 * arg1) /
         (detail::ellipk(1.0 - arg0 * arg0) * detail::ellipk(arg1 * arg1));
}

// Minimum of f over [x1, x2] by Brent's method without derivatives (golden-section steps and
// parabolic interpolation, Forsythe, Malcolm and Moler's fmin), to the absolute tolerance
// xatol = 1e-5 plus sqrt(eps) |x|, at most 500 evaluations.
template <typename F>
double fminbound(F f, double x1, double x2) {
  constexpr double kXatol = 1e-5;
  constexpr int kMaxFun = 500;
  const double sqrtEps = std::sqrt(2.2e-16);
  const double golden = 0.5 * (3.0 - std::sqrt(5.0));
  double a = x1, b = x2;
  double fulc = a + golden * (b - a);
  double nfc = fulc, xf = fulc;
  double rat = 0.0, e = 0.0;
  double x = xf;
  double fx = f(x);
  int num = 1;
  double ffulc = fx, fnfc = fx;
  double xm = 0.5 * (a + b);
  double tol1 = sqrtEps * std::fabs(xf) + kXatol / 3.0;
  double tol2 = 2.0 * tol1;
  const auto sign = [](double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; };
  while (std::fabs(xf - xm) > (tol2 - 0.5 * (b - a))) {
    bool goldenStep = true;
    if (std::fabs(e) > tol1) {
      goldenStep = false;
      double r = (xf - nfc) * (fx - ffulc);
      double q = (xf - fulc) * (fx - fnfc);
      double p = (xf - fulc) * q - (xf - nfc) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      r = e;
      e = rat;
      if (std::fabs(p) < std::fabs(0.5 * q * r) && p > q * (a - xf) && p < q * (b - xf)) {
        rat = (p + 0.0) / q;
        x = xf + rat;
        if ((x - a) < tol2 || (b - x) < tol2) {
          const double si = sign(xm - xf) + ((xm - xf) == 0.0 ? 1.0 : 0.0);
          rat = tol1 * si;
        }
      } else {
        goldenStep = true;
      }
    }
    if (goldenStep) {
      e = xf >= xm ? a - xf : b - xf;
      rat = golden * e;
    }
    const double si = sign(rat) + (rat == 0.0 ? 1.0 : 0.0);
    x = xf + si * std::max(std::fabs(rat), tol1);
    const double fu = f(x);
    ++num;
    if (fu <= fx) {
      if (x >= xf) {
        a = xf;
      } else {
        b = xf;
      }
      fulc = nfc;
      ffulc = fnfc;
      nfc = xf;
      fnfc = fx;
      xf = x;
      fx = fu;
    } else {
      if (x < xf) {
        a = x;
      } else {
        b = x;
      }
      if (fu <= fnfc || nfc == xf) {
        fulc = nfc;
        ffulc = fnfc;
        nfc = x;
        fnfc = fu;
      } else if (fu <= ffulc || fulc == xf || fulc == nfc) {
        fulc = x;
        ffulc = fu;
      }
    }
    xm = 0.5 * (a + b);
    tol1 = sqrtEps * std::fabs(xf) + kXatol / 3.0;
    tol2 = 2.0 * tol1;
    if (num >= kMaxFun) break;
  }
  return xf;
}

// The selectivity of the requirements: stop / pass edge for a low-pass, pass / stop for a
// high-pass; for a band-stop the passband edges are first moved (each in turn, by fminbound) to
// where they need the lowest order; for a band-pass the band transform's.
double selectivity(Requirements& s, Kind kind) {
  std::vector<double> nat;
  const auto& p = s.passb;
  const auto& w = s.stopb;
  switch (s.type) {
    case 1:
      nat = {w[0] / p[0]};
      break;
    case 2:
      nat = {p[0] / w[0]};
      break;
    case 3: {
      s.passb[0] =
          fminbound([&](double x) { return band_stop_order(x, 0, s, kind); }, p[0], w[0] - 1e-12);
      s.passb[1] =
          fminbound([&](double x) { return band_stop_order(x, 1, s, kind); }, w[1] + 1e-12, p[1]);
      for (const double v : w)
        nat.push_back((v * (p[0] - p[1])) / (v * v - p[0] * p[1]));
      break;
    }
    default:
      for (const double v : w)
        nat.push_back((v * v - p[0] * p[1]) / (v * (p[0] - p[1])));
      break;
  }
  double m = INFINITY;
  for (const double v : nat)
    m = std::min(m, std::fabs(v));
  return m;
}

int checked_order(const Requirements& s, double order) {
  if (!(std::isfinite(order) && order <= static_cast<double>(kMaxDesignOrder)))
    detail::unrepresentable(s.name, "no order up to " +
                                        number(static_cast<long long>(kMaxDesignOrder)) +
                                        " meets the requirements");
  return static_cast<int>(std::ceil(std::max(order, -1.0)));
}

// Corners back from the prewarped frequencies (digital: 2/pi atan, times fs/2 with fs).
OrderSelection finish(const Requirements& s, int N, const std::vector<double>& WN) {
  for (const double v : WN)
    if (std::isnan(v)) detail::unrepresentable(s.name, "the edges give no corner frequency");
  OrderSelection out;
  out.N = std::max(N, 0);
  out.btype = s.type == 1   ? BandType::lowpass
              : s.type == 2 ? BandType::highpass
              : s.type == 3 ? BandType::bandstop
                            : BandType::bandpass;
  for (const double v : WN) {
    double wn = s.analog ? v : (2.0 / kPi) * std::atan(v);
    if (s.fs) wn = wn * *s.fs / 2.0;
    out.Wn.push_back(wn);
  }
  return out;
}

OrderSelection select(const char* name, Kind kind, bool cheb2, std::span<const double> wp,
                      std::span<const double> ws, double gpass, double gstop, bool analog,
                      std::optional<double> fs) {
  Requirements s = validate(name, wp, ws, gpass, gstop, analog, fs);
  const double nat = selectivity(s, kind);
  const int N = checked_order(s, order_of(kind, nat, gpass, gstop));
  const auto& p = s.passb;
  if (kind == Kind::butter) {
    const double GPASS = std::pow(10.0, 0.1 * std::fabs(gpass));
    const double W0 = N == 0 ? 1.0 : std::pow(GPASS - 1.0, -1.0 / (2.0 * N));
    std::vector<double> WN;
    switch (s.type) {
      case 1:
        WN = {W0 * p[0]};
        break;
      case 2:
        WN = {p[0] / W0};
        break;
      case 3: {
        // The roots of W0 x^2 - (p1 - p0) x - W0 p0 p1: the larger from the quadratic formula
        // (no cancellation, p1 > p0), the smaller in magnitude from their product -p0 p1, which
        // stays exact when p1 is the prewarped Nyquist edge and the formula's difference
        // cancels.
        const double discr = std::sqrt((p[1] - p[0]) * (p[1] - p[0]) + 4.0 * W0 * W0 * p[0] * p[1]);
        const double large = ((p[1] - p[0]) + discr) / (2.0 * W0);
        WN = {std::fabs(large), std::fabs(p[0] * p[1] / large)};
        break;
      }
      default:
        for (const double w0 : {-W0, W0})
          WN.push_back(
              std::fabs(-w0 * (p[1] - p[0]) / 2.0 +
                        std::sqrt(w0 * w0 / 4.0 * (p[1] - p[0]) * (p[1] - p[0]) + p[0] * p[1])));
        break;
    }
    std::sort(WN.begin(), WN.end());
    return finish(s, N, WN);
  }
  if (!cheb2) return finish(s, N, p);
  if (N == 0)
    fail(name, "these band edges give order 0, which has no stopband corner, got wp=" +
                   detail::list(wp) + ", ws=" + detail::list(ws) + ", gpass=" + number(gpass) +
                   ", gstop=" + number(gstop));
  const double GSTOP = std::pow(10.0, 0.1 * std::fabs(gstop));
  const double GPASS = std::pow(10.0, 0.1 * std::fabs(gpass));
  const double newFreq =
      1.0 / std::cosh(1.0 / N * std::acosh(std::sqrt((GSTOP - 1.0) / (GPASS - 1.0))));
  std::vector<double> WN;
  switch (s.type) {
    case 1:
      WN = {p[0] / newFreq};
      break;
    case 2:
      WN = {p[0] * newFreq};
      break;
    case 3: {
      const double n0 =
          newFreq / 2.0 * (p[0] - p[1]) +
          std::sqrt(newFreq * newFreq * (p[1] - p[0]) * (p[1] - p[0]) / 4.0 + p[1] * p[0]);
      WN = {n0, p[1] * p[0] / n0};
      break;
    }
    default: {
      const double n0 =
          1.0 / (2.0 * newFreq) * (p[0] - p[1]) +
          std::sqrt((p[1] - p[0]) * (p[1] - p[0]) / (4.0 * newFreq * newFreq) + p[1] * p[0]);
      WN = {n0, p[0] * p[1] / n0};
      break;
    }
  }
  return finish(s, N, WN);
}

}  // namespace

OrderSelection buttord(std::span<const double> wp, std::span<const double> ws, double gpass,
                       double gstop, bool analog, std::optional<double> fs) {
  return select("buttord", Kind::butter, false, wp, ws, gpass, gstop, analog, fs);
}

OrderSelection cheb1ord(std::span<const double> wp, std::span<const double> ws, double gpass,
                        double gstop, bool analog, std::optional<double> fs) {
  return select("cheb1ord", Kind::cheby, false, wp, ws, gpass, gstop, analog, fs);
}

OrderSelection cheb2ord(std::span<const double> wp, std::span<const double> ws, double gpass,
                        double gstop, bool analog, std::optional<double> fs) {
  return select("cheb2ord", Kind::cheby, true, wp, ws, gpass, gstop, analog, fs);
}

OrderSelection ellipord(std::span<const double> wp, std::span<const double> ws, double gpass,
                        double gstop, bool analog, std::optional<double> fs) {
  return select("ellipord", Kind::ellip, false, wp, ws, gpass, gstop, analog, fs);
}

Zpk iirdesign(std::span<const double> wp, std::span<const double> ws, double gpass, double gstop,
              FilterType ftype, bool analog, std::optional<double> fs) {
  OrderSelection o;
  switch (ftype) {
    case FilterType::butter:
      o = buttord(wp, ws, gpass, gstop, analog, fs);
      break;
    case FilterType::cheby1:
      o = cheb1ord(wp, ws, gpass, gstop, analog, fs);
      break;
    case FilterType::cheby2:
      o = cheb2ord(wp, ws, gpass, gstop, analog, fs);
      break;
    case FilterType::ellip:
      o = ellipord(wp, ws, gpass, gstop, analog, fs);
      break;
    case FilterType::bessel:
      fail("iirdesign", "bessel has no order selection; use iirfilter");
  }
  IirOptions opt;
  opt.rp = gpass;
  opt.rs = gstop;
  opt.analog = analog;
  opt.fs = fs;
  opt.caller = "iirdesign";
  return iirfilter(o.N, o.Wn, ftype, o.btype, opt);
}

}  // namespace zel::signal
