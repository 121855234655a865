#include "zel/fit/sigmoid_fit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "zel/core/exc_zel.hpp"
#include "zel/core/internal/distributions.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/fit/internal/sigmoid_adapter.hpp"
#include "zel/fit/internal/sigmoid_core.hpp"

namespace zel::fit {

using internal::Format;

namespace {

constexpr int kP = 4;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kNames[kP] = {"A1", "A2", "X0", "w"};

// Damping on the system scaled to unit diagonal: it starts at 1 (half way between Gauss-Newton
// and steepest descent, which the automatic start values usually need), grows by 10 per
// rejected step and shrinks by 1/10 per accepted one, by 1/30 where the linear model predicted
// the decrease well. Past kLambdaMax no step can lower chi-square.
constexpr double kLambdaStart = 1;
constexpr double kLambdaMin = 1e-15;
constexpr double kLambdaMax = 1e16;

[[noreturn]] void Invalid(std::string text) {
  throw std::invalid_argument(std::move(text));
}

const char* ModelName(Model model) {
  return model == Model::boltzmann ? "fit_boltzmann" : "fit_logistic";
}

// One pass of the model over the data at a: chi-square, and over the free parameters
// idx[0..nf) the curvature A = J'J (lower triangle) and the gradient g = J'r, with
// r_i = (y_i - f_i) / sigma_i and J_ik = df_i/da_k / sigma_i.
struct Pass {
  double chi2 = 0;
  double A[kP][kP] = {};
  double g[kP] = {};
};

// Points are taken in chunks: the transcendental part point by point, the rest of the model and
// its derivatives in loops the compiler vectorises, and the sums in two lanes (even and odd
// points), added at the end. The order is fixed, so a pass gives the same bits on every run.
constexpr std::size_t kChunk = 64;
using V2 = double __attribute__((vector_size(16)));
using V2i = long long __attribute__((vector_size(16)));

struct ChunkBuffers {
  alignas(16) double e[kChunk + 1];
  alignas(16) double t[kChunk + 1];
  alignas(16) double r[kChunk + 1];
  alignas(16) double d[kP][kChunk + 1];
};

// Boltzmann [A1, A2, X0, dx]: t = (x - X0)/dx, e = exp(-t), g = 1/(1 + e),
// f = A1 + (A2 - A1) g, df/da = [e g, g, -(A2 - A1) e g^2/dx, -(A2 - A1) e g^2 t/dx].
// The model leaves its range (a failed point, as in the library's kernel) for t > 185 or
// e > 1e80.
struct BoltzmannPass {
  double a1, da, x0, inv, c;
  explicit BoltzmannPass(const std::array<double, kP>& a)
      : a1(a[0]), da(a[1] - a[0]), x0(a[2]), inv(1 / a[3]), c((a[1] - a[0]) / a[3]) {}
  static bool usable(const std::array<double, kP>&) { return true; }
  // e and t of m points; false where the model leaves its range.
  bool transcendental(const double* x, std::size_t m, double* e, double* t) const {
    bool ok = true;
    for (std::size_t i = 0; i < m; ++i) {
      const double ti = (x[i] - x0) * inv;
      ok &= !(ti > 185);
      const double ei = std::exp(-ti);
      ok &= !(ei > 1e80);
      t[i] = ti;
      e[i] = ei;
    }
    return ok;
  }
  void rest(const double* y, std::size_t m, ChunkBuffers& b, double* __restrict r) const {
    for (std::size_t i = 0; i < m; ++i) {
      const double e = b.e[i];
      const double g = 1 / (1 + e);
      const double eg = e * g;
      const double s = c * eg * g;
      r[i] = y[i] - (a1 + da * g);
      b.d[0][i] = eg;
      b.d[1][i] = g;
      b.d[2][i] = -s;
      b.d[3][i] = -s * b.t[i];
    }
  }
};

// Logistic [A1, A2, X0, p]: u = x/X0, e = u^p, g = 1/(1 + e), f = A2 + (A1 - A2) g,
// df/da = [g, e g, (A1 - A2) p e g^2/X0, (A2 - A1) ln(u) e g^2]. Out of range (as in the
// library's kernel): X0 = 0, |p| > 180, u <= 0.
struct LogisticPass {
  double a1, a2, x0, p, c2, c3;
  explicit LogisticPass(const std::array<double, kP>& a)
      : a1(a[0]), a2(a[1]), x0(a[2]), p(a[3]), c2((a[0] - a[1]) * a[3] / a[2]), c3(a[1] - a[0]) {}
  static bool usable(const std::array<double, kP>& a) {
    return a[2] != 0 && !(a[3] > 180) && !(a[3] < -180);
  }
  bool transcendental(const double* x, std::size_t m, double* e, double* t) const {
    bool ok = true;
    for (std::size_t i = 0; i < m; ++i) {
      const double u = x[i] / x0;
      ok &= !(u <= 0);
      e[i] = std::pow(u, p);
      t[i] = std::log(u);
    }
    return ok;
  }
  void rest(const double* y, std::size_t m, ChunkBuffers& b, double* __restrict r) const {
    for (std::size_t i = 0; i < m; ++i) {
      const double e = b.e[i];
      const double g = 1 / (1 + e);
      const double eg = e * g;
      r[i] = y[i] - (a2 + (a1 - a2) * g);
      b.d[0][i] = g;
      b.d[1][i] = eg;
      b.d[2][i] = c2 * eg * g;
      b.d[3][i] = c3 * b.t[i] * eg * g;
    }
  }
};

// Kernel: the model's pass; kWeighted: sigma given; kKeep: residuals (room for n + 1 values)
// receives y - f in its first n, else it is null. The full 4 x 4 sums are formed whatever is
// fixed, and the free ones taken out at the end.
template <class Kernel, bool kWeighted, bool kKeep>
bool AccumulateT(std::span<const double> x, std::span<const double> y,
                 std::span<const double> sigma, const std::array<double, kP>& a, const int* idx,
                 int nf, Pass& out, double* residuals) {
  if (!Kernel::usable(a)) return false;
  const Kernel kernel(a);
  const std::size_t n = x.size();
  ChunkBuffers b;
  V2 chi2{0, 0};
  V2 G[kP] = {};
  V2 A[kP][kP] = {};
  bool ok = true;
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t m = std::min(kChunk, n - base);
    ok &= kernel.transcendental(x.data() + base, m, b.e, b.t);
    // y - f straight into the caller's residuals when it keeps them.
    double* r = kKeep ? residuals + base : b.r;
    kernel.rest(y.data() + base, m, b, r);
    if constexpr (kWeighted) {
      const double* s = sigma.data() + base;
      for (std::size_t i = 0; i < m; ++i) {
        const double w = 1 / s[i];
        b.r[i] = r[i] * w;
        b.d[0][i] *= w;
        b.d[1][i] *= w;
        b.d[2][i] *= w;
        b.d[3][i] *= w;
      }
      r = b.r;
    }
    // An odd chunk ends in a zero point, which adds nothing (residuals have room for it).
    const std::size_t mm = m + (m & 1);
    if (m & 1) {
      r[m] = 0;
      for (int k = 0; k < kP; ++k)
        b.d[k][m] = 0;
    }
    for (std::size_t i = 0; i < mm; i += 2) {
      V2 ri;
      V2 j[kP];
      __builtin_memcpy(&ri, r + i, sizeof ri);
      for (int k = 0; k < kP; ++k)
        __builtin_memcpy(&j[k], b.d[k] + i, sizeof ri);
      chi2 += ri * ri;
      for (int k = 0; k < kP; ++k) {
        G[k] += j[k] * ri;
        for (int l = 0; l <= k; ++l)
          A[k][l] += j[k] * j[l];
      }
    }
  }
  if (!ok) return false;
  const double c2 = chi2[0] + chi2[1];
  if (!std::isfinite(c2)) return false;
  Pass p;
  p.chi2 = c2;
  for (int k = 0; k < nf; ++k) {
    const int u = idx[k];
    p.g[k] = G[u][0] + G[u][1];
    if (!std::isfinite(p.g[k])) return false;
    for (int l = 0; l <= k; ++l) {
      const int v = idx[l];
      const V2 s = u >= v ? A[u][v] : A[v][u];
      const double value = s[0] + s[1];
      if (!std::isfinite(value)) return false;
      p.A[k][l] = p.A[l][k] = value;
    }
  }
  out = p;
  return true;
}

// y - f at a, an accepted point (the model is in range there).
template <class Kernel>
void ResidualsT(std::span<const double> x, std::span<const double> y,
                const std::array<double, kP>& a, double* residuals) {
  const Kernel kernel(a);
  ChunkBuffers b;
  for (std::size_t base = 0; base < x.size(); base += kChunk) {
    const std::size_t m = std::min(kChunk, x.size() - base);
    (void)kernel.transcendental(x.data() + base, m, b.e, b.t);
    kernel.rest(y.data() + base, m, b, residuals + base);
  }
}

using AccumulateFn = bool (*)(std::span<const double>, std::span<const double>,
                              std::span<const double>, const std::array<double, kP>&, const int*,
                              int, Pass&, double*);

template <class Kernel>
AccumulateFn PickAccumulate(bool weighted, bool keep) {
  if (keep) return weighted ? &AccumulateT<Kernel, true, true> : &AccumulateT<Kernel, false, true>;
  return weighted ? &AccumulateT<Kernel, true, false> : &AccumulateT<Kernel, false, false>;
}

// LDL' factorisation of the m x m symmetric M (lower triangle) in place: unit lower L below the
// diagonal, the reciprocals 1/D on it. False unless every pivot D_j exceeds tiny M_jj (D_j / M_jj
// is the pivot of the equilibrated matrix, the square of its Cholesky pivot).
template <int m>
bool FactorFixed(double M[kP][kP], double tiny) {
  double D[kP];
  for (int j = 0; j < m; ++j) {
    double v[kP];
    double d = M[j][j];
    for (int k = 0; k < j; ++k) {
      v[k] = M[j][k] * D[k];  // L_jk D_k
      d -= M[j][k] * v[k];
    }
    if (!(d > tiny * M[j][j])) return false;
    const double inv = 1 / d;
    for (int i = j + 1; i < m; ++i) {
      double t = M[i][j];
      for (int k = 0; k < j; ++k)
        t -= M[i][k] * v[k];
      M[i][j] = t * inv;
    }
    D[j] = d;
    M[j][j] = inv;
  }
  return true;
}

// Solves L D L' z = b for the factor of FactorFixed(), b overwritten by z.
template <int m>
void SolveFixed(const double L[kP][kP], double* b) {
  for (int i = 0; i < m; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k)
      s -= L[i][k] * b[k];
    b[i] = s;
  }
  for (int i = 0; i < m; ++i)
    b[i] *= L[i][i];
  for (int i = m - 1; i >= 0; --i) {
    double s = b[i];
    for (int k = i + 1; k < m; ++k)
      s -= L[k][i] * b[k];
    b[i] = s;
  }
}

// The inverse (L D L')^-1 = L^-T D^-1 L^-1 from the factor of FactorFixed(), all of it.
void Invert(const double L[kP][kP], int m, double out[kP][kP]) {
  double X[kP][kP] = {};  // L^-1, unit lower triangular
  for (int i = 0; i < m; ++i) {
    X[i][i] = 1;
    for (int j = 0; j < i; ++j) {
      double s = 0;
      for (int k = j; k < i; ++k)
        s -= L[i][k] * X[k][j];
      X[i][j] = s;
    }
  }
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int k = i; k < m; ++k)
        s += X[k][i] * L[k][k] * X[k][j];
      out[i][j] = out[j][i] = s;
    }
  }
}

// The inverse of the symmetric 4 x 4 A (lower triangle read) by 2 x 2 blocks,
// A = [P Q; Q' R]: with W = P^-1 Q and the Schur complement S = R - Q' W,
// A^-1 = [P^-1 + W S^-1 W', -W S^-1; -S^-1 W', S^-1]. Two divisions on the critical path where
// the factorisation has four. The pivots of A's LDL' are P00, det P / P00, S00 and
// det S / S00; false (C untouched) unless each exceeds tiny times its diagonal element of A,
// the test of FactorFixed().
bool InvertBlocks(const double A[kP][kP], double tiny, double C[kP][kP]) {
  const double p00 = A[0][0];
  const double p10 = A[1][0];
  const double p11 = A[1][1];
  const double detP = p00 * p11 - p10 * p10;
  if (!(p00 > 0) || !(detP > tiny * p00 * p11)) return false;
  const double invDetP = 1 / detP;
  const double i00 = p11 * invDetP;
  const double i10 = -p10 * invDetP;
  const double i11 = p00 * invDetP;
  // Q = [A20 A30; A21 A31] (rows 0-1, columns 2-3).
  const double q00 = A[2][0];
  const double q01 = A[3][0];
  const double q10 = A[2][1];
  const double q11 = A[3][1];
  const double w00 = i00 * q00 + i10 * q10;
  const double w01 = i00 * q01 + i10 * q11;
  const double w10 = i10 * q00 + i11 * q10;
  const double w11 = i10 * q01 + i11 * q11;
  const double s00 = A[2][2] - (q00 * w00 + q10 * w10);
  const double s10 = A[3][2] - (q01 * w00 + q11 * w10);
  const double s11 = A[3][3] - (q01 * w01 + q11 * w11);
  const double detS = s00 * s11 - s10 * s10;
  if (!(s00 > tiny * A[2][2]) || !(detS > tiny * s00 * A[3][3])) return false;
  const double invDetS = 1 / detS;
  const double t00 = s11 * invDetS;
  const double t10 = -s10 * invDetS;
  const double t11 = s00 * invDetS;
  // -W S^-1
  const double u00 = -(w00 * t00 + w01 * t10);
  const double u01 = -(w00 * t10 + w01 * t11);
  const double u10 = -(w10 * t00 + w11 * t10);
  const double u11 = -(w10 * t10 + w11 * t11);
  // P^-1 + W S^-1 W' = P^-1 - U W'
  C[0][0] = i00 - (u00 * w00 + u01 * w01);
  C[1][0] = C[0][1] = i10 - (u10 * w00 + u11 * w01);
  C[1][1] = i11 - (u10 * w10 + u11 * w11);
  C[2][0] = C[0][2] = u00;
  C[3][0] = C[0][3] = u01;
  C[2][1] = C[1][2] = u10;
  C[3][1] = C[1][3] = u11;
  C[2][2] = t00;
  C[3][2] = C[2][3] = t10;
  C[3][3] = t11;
  return true;
}

bool Factor(double M[kP][kP], int m, double tiny) {
  switch (m) {
    case 1:
      return FactorFixed<1>(M, tiny);
    case 2:
      return FactorFixed<2>(M, tiny);
    case 3:
      return FactorFixed<3>(M, tiny);
    default:
      return FactorFixed<4>(M, tiny);
  }
}

void Solve(const double L[kP][kP], int m, double* b) {
  switch (m) {
    case 1:
      return SolveFixed<1>(L, b);
    case 2:
      return SolveFixed<2>(L, b);
    case 3:
      return SolveFixed<3>(L, b);
    default:
      return SolveFixed<4>(L, b);
  }
}

// Appends v as printf's %.3g would.
void AppendShort(std::string& s, double v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 3);
  s.append(buffer, end.ptr);
}

// The same for a value that repeats from fit to fit (a tolerance): the last text is kept per
// thread, keyed by the bits of the value.
void AppendShortRepeated(std::string& s, double v) {
  struct Last {
    std::uint64_t bits = 0x7ff8dead00000000;  // a NaN no caller passes
    char text[32] = {};
    std::size_t length = 0;
  };
  thread_local Last last;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  if (bits != last.bits) {
    const auto end =
        std::to_chars(last.text, last.text + sizeof last.text, v, std::chars_format::general, 3);
    last.length = static_cast<std::size_t>(end.ptr - last.text);
    last.bits = bits;
  }
  s.append(last.text, last.length);
}

// Why the iteration stopped: a text, or "<head><a><middle><b>" with a and b as %.3g, formatted
// once into the result's message.
struct Why {
  std::string text;
  const char* head = nullptr;
  const char* middle = nullptr;
  double a = 0;
  double b = 0;

  Why& operator=(std::string t) {
    text = std::move(t);
    head = nullptr;
    return *this;
  }
  void set(const char* h, double x, const char* m, double y) {
    head = h;
    a = x;
    middle = m;
    b = y;
  }
  void AppendTo(std::string& s) const {
    if (head == nullptr) {
      s += text;
      return;
    }
    s += head;
    AppendShort(s, a);
    s += middle;
    AppendShortRepeated(s, b);
  }
};

// "<status>: <why>", or for a singular curvature at the result
// "singular curvature: <status> (<why>), but the curvature at the result is singular".
// s is cleared first; its storage is kept.
[[gnu::noinline]] void Message(FitStatus status, const Why& why, bool singular, std::string& s) {
  s.clear();
  s.reserve(96 + why.text.size());
  if (singular) {
    s += to_string(FitStatus::singular_curvature);
    s += ": ";
  }
  s += to_string(status);
  s += singular ? " (" : ": ";
  why.AppendTo(s);
  if (singular) s += "), but the curvature at the result is singular";
}

// The inversion of Student's t costs about as much as a whole fit of 21 points, and fits of
// many curves share their (level, dof): the last few quantiles are kept per thread. The cached
// value is the one the inversion returned, so results do not depend on what was fitted before.
// The quantile is taken of the upper tail (1 - level) / 2, exact for every level in (0, 1).
double StudentQuantile(const char* fn, double level, std::size_t dof) {
  struct Entry {
    double level = 0;
    std::size_t dof = 0;  // 0: empty (a fit has dof >= 1)
    double quantile = 0;
  };
  constexpr std::size_t kEntries = 4;
  thread_local std::array<Entry, kEntries> cache{};
  thread_local std::size_t next = 0;
  for (const Entry& e : cache)
    if (e.dof == dof && e.level == level) return e.quantile;
  const double q =
      zel::detail::student_t_upper_quantile(fn, (1 - level) / 2, static_cast<double>(dof));
  cache[next] = {level, dof, q};
  next = (next + 1) % kEntries;
  return q;
}

}  // namespace

bool converged(FitStatus status) noexcept {
  return status == FitStatus::converged_chi_square || status == FitStatus::converged_step ||
         status == FitStatus::converged_gradient || status == FitStatus::converged_exact;
}

const char* to_string(FitStatus status) noexcept {
  switch (status) {
    case FitStatus::converged_chi_square:
      return "converged (relative chi-square change)";
    case FitStatus::converged_step:
      return "converged (relative step)";
    case FitStatus::converged_gradient:
      return "converged (gradient)";
    case FitStatus::converged_exact:
      return "converged (exact fit)";
    case FitStatus::iteration_limit:
      return "iteration limit";
    case FitStatus::stalled:
      return "stalled";
    case FitStatus::singular_curvature:
      return "singular curvature";
    case FitStatus::non_finite_data:
      return "non-finite data";
    case FitStatus::too_few_points:
      return "too few points";
    case FitStatus::invalid_start:
      return "invalid start values";
    case FitStatus::cancelled:
      return "cancelled";
  }
  return "unknown";
}

namespace internal {

std::string Format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

std::array<bool, kSigmoidParameters> HeldParameters(const FitOptions& options) noexcept {
  std::array<bool, kSigmoidParameters> held = options.fixed;
  for (std::size_t k = 0; k < kSigmoidParameters; ++k)
    held[k] = held[k] || options.lower[k] == options.upper[k];
  return held;
}

std::size_t FreeCount(const FitOptions& options) noexcept {
  const auto held = HeldParameters(options);
  return static_cast<std::size_t>(std::count(held.begin(), held.end(), false));
}

void CheckOptions(const char* fn, Model model, const FitOptions& o) {
  if (model != Model::boltzmann && model != Model::logistic) {
    Invalid(Format("%s: model must be boltzmann or logistic, got %d", fn, static_cast<int>(model)));
  }
  for (int k = 0; k < kP; ++k) {
    const double lo = o.lower[static_cast<std::size_t>(k)];
    const double hi = o.upper[static_cast<std::size_t>(k)];
    if (std::isnan(lo) || std::isnan(hi) || lo > hi || lo == kInf || hi == -kInf) {
      Invalid(Format("%s: bounds of %s must satisfy lower <= upper, got [%.17g, %.17g]", fn,
                     kNames[k], lo, hi));
    }
  }
  const std::pair<const char*, double> tolerances[] = {
      {"ftol", o.ftol}, {"xtol", o.xtol}, {"gtol", o.gtol}};
  for (const auto& [name, value] : tolerances) {
    if (!(value >= 0) || !std::isfinite(value)) {
      Invalid(Format("%s: %s must be finite and >= 0, got %.17g", fn, name, value));
    }
  }
  if (o.max_iterations < 1) {
    Invalid(Format("%s: max_iterations must be >= 1, got %d", fn, o.max_iterations));
  }
  if (!(o.confidence_level > 0 && o.confidence_level < 1)) {
    Invalid(Format("%s: confidence_level must be in (0, 1), got %.17g", fn, o.confidence_level));
  }
  if (FreeCount(o) == 0)
    Invalid(Format("%s: fixed and equal bounds hold every parameter; none is left to fit", fn));
  if (o.p0) {
    for (int k = 0; k < kP; ++k) {
      const auto u = static_cast<std::size_t>(k);
      const double v = (*o.p0)[u];
      if (!std::isfinite(v)) {
        Invalid(Format("%s: p0[%d] (%s) must be finite, got %.17g", fn, k, kNames[k], v));
      }
      if (v < o.lower[u] || v > o.upper[u]) {
        Invalid(Format("%s: p0[%d] (%s) = %.17g lies outside its bounds [%.17g, %.17g]", fn, k,
                       kNames[k], v, o.lower[u], o.upper[u]));
      }
    }
  }
}

void KeepUsable(Model model, std::span<const double> x, std::span<const double> y,
                std::span<const double> sigma, std::vector<double>& xs, std::vector<double>& ys,
                std::vector<double>& ss) {
  xs.clear();
  ys.clear();
  ss.clear();
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double* s = sigma.empty() ? nullptr : &sigma[i];
    if (PointKind(model, x[i], y[i], s) != 0) continue;
    xs.push_back(x[i]);
    ys.push_back(y[i]);
    if (s != nullptr) ss.push_back(*s);
  }
}

FitResult Unfitted(Model model, FitStatus status, const FitOptions& options, std::string message) {
  FitResult r;
  r.model = model;
  r.status = status;
  r.message = std::move(message);
  r.parameters.fill(kNaN);
  r.standard_errors.fill(kNaN);
  r.covariance.fill(kNaN);
  r.correlation.fill(kNaN);
  r.ci_lower.fill(kNaN);
  r.ci_upper.fill(kNaN);
  r.fixed = HeldParameters(options);
  r.confidence_level = options.confidence_level;
  r.absolute_sigma = options.absolute_sigma;
  r.chi_square = r.initial_chi_square = r.reduced_chi_square = r.chi_square_pvalue = kNaN;
  r.r_squared = r.adjusted_r_squared = r.aic = r.bic = kNaN;
  return r;
}

namespace {

// The fixed inputs of one fit: the points, the options, the free parameters idx[0..nf) (indices
// into [A1, A2, X0, w|p]) and the model's pass over the data, weighted or not.
struct Problem {
  Model model;
  std::span<const double> x;
  std::span<const double> y;
  std::span<const double> sigma;
  const FitOptions& o;
  int idx[kP];
  int nf;
  AccumulateFn accumulate;
};

// The automatic start values of points not in ascending x: of the points stably sorted by x.
// Out of line (as the other rare paths of a fit below), so that the code of the usual fit stays
// together in the instruction cache.
[[gnu::noinline]] std::array<double, kP> UnsortedStartValues(Model model, std::span<const double> x,
                                                             std::span<const double> y) {
  const std::size_t n = x.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t i, std::size_t j) { return x[i] < x[j]; });
  std::vector<double> xs(n);
  std::vector<double> ys(n);
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = x[order[i]];
    ys[i] = y[order[i]];
  }
  return AutomaticStartValues(model, xs, ys);
}

// Start values: the caller's p0 as given, or the library's automatic ones from the points in
// ascending x (a stable sort by x when they are not in that order), moved into the bounds.
std::array<double, kP> StartValues(Model model, std::span<const double> x,
                                   std::span<const double> y, const FitOptions& o) {
  if (o.p0) return *o.p0;
  std::array<double, kP> a = std::is_sorted(x.begin(), x.end()) ? AutomaticStartValues(model, x, y)
                                                                : UnsortedStartValues(model, x, y);
  for (std::size_t k = 0; k < kP; ++k)
    a[k] = std::clamp(a[k], o.lower[k], o.upper[k]);
  return a;
}

// Residuals y - f of the accepted point, kept from the passes that compute chi-square, so that
// the statistics need no further pass of the model. Short curves keep them in two buffers (on
// the stack for the shortest, the result's vector and a trial one above) whose roles swap at
// each accepted step. Longer ones write every pass into the result's vector alone (one buffer
// stays in cache where two would not), which holds the accepted point's residuals unless the
// last trial was rejected; then one pass at the result recomputes them. Either way the same
// y - f. Every buffer has room for n + 1 values (a pass pads an odd chunk). Without statistics
// nothing is kept (both pointers null). Not copyable: the pointers may point into it.
class ResidualStore {
 public:
  ResidualStore(bool statistics, std::size_t n) : keep_(statistics && n <= kKeepResiduals), n_(n) {
    if (!statistics) return;
    if (keep_ && n <= kStackResiduals) {
      at_ = stack_[0];
      trial_ = stack_[1];
      return;
    }
    AllocateHeap();
  }
  ResidualStore(const ResidualStore&) = delete;
  ResidualStore& operator=(const ResidualStore&) = delete;

  double* at() const { return at_; }        // where the accepted point's residuals go
  double* trial() const { return trial_; }  // where a trial pass writes its residuals

  // After a trial pass: its residuals become the accepted ones when it lowered chi-square;
  // a rejected pass over the shared buffer leaves the accepted ones unknown (at() null).
  void Settle(bool lower) {
    if (keep_) {
      if (lower) std::swap(at_, trial_);
    } else if (trial_ != nullptr) {
      at_ = lower ? trial_ : nullptr;
    }
  }

  // Into out: the residuals at the result a, in input order, the kept ones or one further pass
  // of the model (counted in evaluations) when they are unknown. out's storage is reused when
  // the residuals were kept on the stack.
  void Take(Model model, std::span<const double> x, std::span<const double> y,
            const std::array<double, kP>& a, int& evaluations, std::vector<double>& out) {
    if (residuals_.empty()) {
      out.assign(at_, at_ + n_);
      return;
    }
    out = TakeHeap(model, x, y, a, evaluations);
  }

 private:
  [[gnu::noinline]] void AllocateHeap() {
    residuals_.resize(n_ + 1);
    if (keep_) trial_heap_.resize(n_ + 1);
    at_ = residuals_.data();
    trial_ = keep_ ? trial_heap_.data() : residuals_.data();
  }

  [[gnu::noinline]] std::vector<double> TakeHeap(Model model, std::span<const double> x,
                                                 std::span<const double> y,
                                                 const std::array<double, kP>& a,
                                                 int& evaluations) {
    if (at_ != nullptr) {
      if (at_ != residuals_.data()) std::copy(at_, at_ + n_, residuals_.data());
    } else {
      if (model == Model::boltzmann) {
        ResidualsT<BoltzmannPass>(x, y, a, residuals_.data());
      } else {
        ResidualsT<LogisticPass>(x, y, a, residuals_.data());
      }
      ++evaluations;
    }
    residuals_.resize(n_);
    return std::move(residuals_);
  }

  static constexpr std::size_t kKeepResiduals = 4096;
  static constexpr std::size_t kStackResiduals = 256;
  bool keep_;
  std::size_t n_;
  std::vector<double> residuals_;
  std::vector<double> trial_heap_;
  double stack_[2][kStackResiduals + 1];
  double* at_ = nullptr;
  double* trial_ = nullptr;
};

// The accepted point a and its pass, the stopping reason and the count of model passes.
struct Iterate {
  std::array<double, kP> a{};
  Pass cur;
  FitStatus status = FitStatus::iteration_limit;
  Why why;
  int evaluations = 0;
};

// What steers the steps: the scale D_k = sqrt of the largest curvature diagonal seen
// (MINPACK's choice: the damped system, the step norm and the gradient test are then invariant
// under scaling of x, y, sigma and the parameters), the damping, and the count of trial steps.
// Kept apart from Iterate, whose point and pass the model's passes see, so that these stay in
// registers.
struct Control {
  double D[kP];
  double invD[kP];
  double lambda = kLambdaStart;
  int iterations = 0;
};

// The control at the start: D_k = sqrt(A_kk) of its curvature (1 where A_kk is not > 0).
Control InitialControl(const Pass& start, int nf) {
  Control c;
  for (int k = 0; k < nf; ++k) {
    c.D[k] = start.A[k][k] > 0 ? std::sqrt(start.A[k][k]) : 1.0;
    c.invD[k] = 1 / c.D[k];
  }
  return c;
}

// The tests at the accepted point, before a step. Sets active[k] for a free parameter at a bound
// whose descent direction (the sign of g_k) points out of the box: it is held there for this
// step. Returns true, with the status, when chi-square is 0 or when no parameter is left to move
// or the largest |cos| between the residual vector and a moving Jacobian column is <= gtol
// (compared in squares: cos^2 = g_k^2 / (A_kk chi2) <= 1).
bool StopsAtPoint(const Problem& p, Iterate& s, bool active[kP]) {
  if (s.cur.chi2 == 0) {
    s.status = FitStatus::converged_exact;
    s.why = "chi-square is 0";
    return true;
  }
  int nfree = 0;
  for (int k = 0; k < p.nf; ++k) {
    const auto u = static_cast<std::size_t>(p.idx[k]);
    active[k] =
        (s.a[u] <= p.o.lower[u] && s.cur.g[k] <= 0) || (s.a[u] >= p.o.upper[u] && s.cur.g[k] >= 0);
    if (!active[k]) ++nfree;
  }
  double gmax2 = 0;
  for (int k = 0; k < p.nf; ++k) {
    if (active[k] || !(s.cur.A[k][k] > 0)) continue;
    gmax2 = std::max(gmax2, s.cur.g[k] * s.cur.g[k] / s.cur.A[k][k]);
  }
  gmax2 /= s.cur.chi2;
  if (nfree == 0 || gmax2 <= p.o.gtol * p.o.gtol) {
    s.status = FitStatus::converged_gradient;
    s.why.set("largest gradient cosine ", std::sqrt(gmax2), " <= gtol ", p.o.gtol);
    return true;
  }
  return false;
}

// The damped step over the free parameters not held at a bound: (S A S + lambda I) z = S g with
// S = diag(1 / D), solved by LDL'; the step is d = S z, and trial = a + d moved into the bounds.
// Returns false when the damped matrix is not positive definite (no trial).
bool DampedStep(const Problem& p, const Iterate& s, const Control& c, const bool active[kP],
                std::array<double, kP>& trial) {
  int map[kP];
  int m = 0;
  for (int k = 0; k < p.nf; ++k)
    if (!active[k]) map[m++] = k;
  double M[kP][kP];
  double z[kP];
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j <= i; ++j)
      M[i][j] = s.cur.A[map[i]][map[j]] * (c.invD[map[i]] * c.invD[map[j]]);
    M[i][i] += c.lambda;
    z[i] = s.cur.g[map[i]] * c.invD[map[i]];
  }
  if (!Factor(M, m, 0.0)) return false;
  Solve(M, m, z);
  trial = s.a;
  for (int i = 0; i < m; ++i) {
    const auto u = static_cast<std::size_t>(p.idx[map[i]]);
    trial[u] = std::clamp(s.a[u] + z[i] * c.invD[map[i]], p.o.lower[u], p.o.upper[u]);
  }
  return true;
}

// The tests on a proposed step d = trial - a (after the bounds), in the D norm. A step below
// xtol relative to the parameters ends the fit whether or not it lowers chi-square: at that size
// the chi-square change is near its rounding error, while the step, computed from the gradient,
// is still accurate. Otherwise a predicted relative decrease of the linearised model,
// (2 d'g - d'A d) / chi2, below ftol ends it. Returns the stopping status (with s.why set), or
// iteration_limit to go on; predicted receives the predicted relative decrease.
FitStatus StepStops(const Problem& p, Iterate& s, const Control& c,
                    const std::array<double, kP>& trial, double& predicted) {
  double d[kP];
  double dnorm = 0;
  double xnorm = 0;
  for (int k = 0; k < p.nf; ++k) {
    const auto u = static_cast<std::size_t>(p.idx[k]);
    d[k] = trial[u] - s.a[u];
    dnorm += (c.D[k] * d[k]) * (c.D[k] * d[k]);
    xnorm += (c.D[k] * s.a[u]) * (c.D[k] * s.a[u]);
  }
  double dg = 0;
  double dAd = 0;
  for (int k = 0; k < p.nf; ++k) {
    dg += d[k] * s.cur.g[k];
    for (int l = 0; l < p.nf; ++l)
      dAd += d[k] * s.cur.A[k][l] * d[l];
  }
  predicted = (2 * dg - dAd) / s.cur.chi2;
  if (dnorm <= p.o.xtol * p.o.xtol * xnorm) {  // squared norms
    s.why.set("relative step ", xnorm > 0 ? std::sqrt(dnorm / xnorm) : 0.0, " <= xtol ", p.o.xtol);
    return FitStatus::converged_step;
  }
  if (std::fabs(predicted) <= p.o.ftol) {
    s.why.set("predicted relative chi-square change ", predicted, " <= ftol ", p.o.ftol);
    return FitStatus::converged_chi_square;
  }
  return FitStatus::iteration_limit;
}

// Takes the trial that lowered chi-square. Gain ratio rho = actual / predicted decrease; a step
// the linear model predicts well (rho > 3/4) earns a larger cut in damping: lambda times 0.03
// rather than 0.1, at least kLambdaMin. D_k grows to sqrt(A_kk) where the curvature grew.
void Accept(const Problem& p, Iterate& s, Control& c, const std::array<double, kP>& trial,
            const Pass& next, double predicted) {
  const double rho = (s.cur.chi2 - next.chi2) / (predicted * s.cur.chi2);
  s.a = trial;
  s.cur = next;
  for (int k = 0; k < p.nf; ++k)
    if (s.cur.A[k][k] > c.D[k] * c.D[k]) {
      c.D[k] = std::sqrt(s.cur.A[k][k]);
      c.invD[k] = 1 / c.D[k];
    }
  c.lambda = std::max(c.lambda * (rho > 0.75 ? 0.03 : 0.1), kLambdaMin);
}

[[gnu::cold, gnu::noinline]] void StopAtIterationLimit(Iterate& s, int iterations) {
  s.status = FitStatus::iteration_limit;
  s.why = Format("%d trial steps without convergence", iterations);
}

[[gnu::cold, gnu::noinline]] void StopStalled(Iterate& s) {
  s.status = FitStatus::stalled;
  s.why = Format("no step lowers chi-square %.17g any more", s.cur.chi2);
}

// Trial steps at growing damping (times 10 per rejected or unsolvable step) until one lowers
// chi-square. Returns true, with the status, when the fit ends: the iteration limit, a damping
// beyond kLambdaMax (no step lowers chi-square), or a step test (the trial taken if it lowered
// chi-square). A step that overflows a parameter is a failed step like any other.
bool TrialSteps(const Problem& p, Iterate& s, Control& c, const bool active[kP],
                ResidualStore& res) {
  while (true) {
    if (c.iterations >= p.o.max_iterations) {
      StopAtIterationLimit(s, c.iterations);
      return true;
    }
    if (c.lambda > kLambdaMax) {
      StopStalled(s);
      return true;
    }
    ++c.iterations;
    std::array<double, kP> trial;
    if (!DampedStep(p, s, c, active, trial)) {
      c.lambda *= 10;
      continue;
    }
    double predicted = 0;
    const FitStatus stop = StepStops(p, s, c, trial, predicted);
    Pass next;
    ++s.evaluations;
    const bool finite =
        std::all_of(trial.begin(), trial.end(), [](double v) { return std::isfinite(v); });
    const bool lower = finite &&
                       p.accumulate(p.x, p.y, p.sigma, trial, p.idx, p.nf, next, res.trial()) &&
                       next.chi2 < s.cur.chi2;
    res.Settle(lower);
    if (stop != FitStatus::iteration_limit) {
      if (lower) {
        s.a = trial;
        s.cur = next;
      }
      s.status = stop;
      return true;
    }
    if (!lower) {
      c.lambda *= 10;
      continue;
    }
    Accept(p, s, c, trial, next, predicted);
    return false;  // a chi-square of 0 is reported by the tests at the point
  }
}

// Levenberg-Marquardt from the start in s: the tests at each accepted point, then trial steps
// until one is accepted or the fit ends. Returns the number of trial steps taken.
int Minimise(const Problem& p, Iterate& s, ResidualStore& res) {
  Control c = InitialControl(s.cur, p.nf);
  while (true) {
    bool active[kP] = {};
    if (StopsAtPoint(p, s, active)) return c.iterations;
    if (TrialSteps(p, s, c, active, res)) return c.iterations;
  }
}

// Covariance C (nf x nf) of the free parameters: (J'J)^-1 at the result times scale (1 for an
// absolute sigma, else the reduced chi-square); by 2 x 2 blocks for four free parameters, else
// from the LDL' factor. The pivots of A equal those of its equilibration S A S
// (S = diag(A)^-1/2, unit diagonal) times A_jj, so the pivot test is the one on the
// equilibrated matrix without forming it: a pivot below 1e-14 on the unit diagonal means a
// condition number beyond 1e14. Returns true (C unusable) when A is singular by that test, a
// diagonal is not > 0, or an element of C is not finite. kAllFree: nf = 4 (the loops unroll).
template <bool kAllFree>
bool CovarianceT(const Pass& cur, int nfree, double scale, double C[kP][kP]) {
  const int nf = kAllFree ? kP : nfree;
  for (int k = 0; k < nf; ++k)
    if (!(cur.A[k][k] > 0)) return true;
  if (nf == kP) {
    if (!InvertBlocks(cur.A, 1e-14, C)) return true;
  } else {
    double M[kP][kP];
    for (int i = 0; i < nf; ++i)
      for (int j = 0; j <= i; ++j)
        M[i][j] = cur.A[i][j];
    if (!Factor(M, nf, 1e-14)) return true;
    Invert(M, nf, C);
  }
  // All 16 elements (0 beyond nf x nf), two at a time; v - v is 0 exactly for a finite v.
  double* c = &C[0][0];
  const V2 s2 = {scale, scale};
  V2i finite = {-1, -1};
  for (int k = 0; k < kP * kP; k += 2) {
    V2 v;
    __builtin_memcpy(&v, c + k, sizeof v);
    v *= s2;
    __builtin_memcpy(c + k, &v, sizeof v);
    finite &= (v - v) == 0;
  }
  return !(finite[0] && finite[1]);
}

// The confidence intervals a_k -+ t se_k.
void FillIntervals(FitResult& r, double t) {
  for (std::size_t k = 0; k < kP; ++k) {
    r.ci_lower[k] = r.parameters[k] - t * r.standard_errors[k];
    r.ci_upper[k] = r.parameters[k] + t * r.standard_errors[k];
  }
}

// The result's covariance, standard errors, correlations and confidence intervals a_k +- t se_k
// (t the Student quantile of the level on the fit's dof) from C over the free parameters; a
// fixed parameter has 0 throughout. kAllFree: no parameter is fixed (idx is the identity and the
// loops unroll).
template <bool kAllFree>
void FillUncertaintiesT(FitResult& r, const Problem& p, const double C[kP][kP], double t) {
  const int nf = kAllFree ? kP : p.nf;
  const auto index = [&](int i) { return static_cast<std::size_t>(kAllFree ? i : p.idx[i]); };
  if constexpr (kAllFree) {
    __builtin_memcpy(r.covariance.data(), &C[0][0], sizeof r.covariance);
  } else {
    r.covariance.fill(0);
    r.correlation.fill(0);
    r.standard_errors.fill(0);
    for (int i = 0; i < nf; ++i)
      for (int j = 0; j < nf; ++j)
        r.covariance[index(i) * kP + index(j)] = C[i][j];
  }
  for (int i = 0; i < nf; ++i)
    r.standard_errors[index(i)] = std::sqrt(std::max(C[i][i], 0.0));
  for (int i = 0; i < nf; ++i) {
    const std::size_t ui = index(i);
    r.correlation[ui * kP + ui] = 1;
    for (int j = 0; j < i; ++j) {
      const std::size_t uj = index(j);
      const double den = r.standard_errors[ui] * r.standard_errors[uj];
      const double c = den > 0 ? std::clamp(C[i][j] / den, -1.0, 1.0) : 0.0;
      r.correlation[ui * kP + uj] = r.correlation[uj * kP + ui] = c;
    }
  }
  FillIntervals(r, t);
}

// The same where C is unusable: infinite covariance and standard errors of the free parameters,
// correlations 0 (1 on the diagonal), 0 for the fixed ones.
[[gnu::cold, gnu::noinline]] void FillSingular(FitResult& r, const Problem& p, double t) {
  r.covariance.fill(0);
  r.correlation.fill(0);
  r.standard_errors.fill(0);
  for (int i = 0; i < p.nf; ++i) {
    const auto ui = static_cast<std::size_t>(p.idx[i]);
    for (int j = 0; j < p.nf; ++j)
      r.covariance[ui * kP + static_cast<std::size_t>(p.idx[j])] = kInf;
    r.standard_errors[ui] = kInf;
    r.correlation[ui * kP + ui] = 1;
  }
  FillIntervals(r, t);
}

// The covariance and everything derived from it (t the Student quantile); true when C is
// unusable (singular).
template <bool kAllFree>
bool FillCovarianceT(FitResult& r, const Problem& p, const Pass& cur, double scale, double t) {
  double C[kP][kP] = {};
  if (CovarianceT<kAllFree>(cur, p.nf, scale, C)) {
    FillSingular(r, p, t);
    return true;
  }
  FillUncertaintiesT<kAllFree>(r, p, C, t);
  return false;
}

// The same with fixed parameters (nf < 4), out of line.
[[gnu::noinline]] bool FillCovarianceSome(FitResult& r, const Problem& p, const Pass& cur,
                                          double scale, double t) {
  return FillCovarianceT<false>(r, p, cur, scale, t);
}

bool FillCovariance(FitResult& r, const Problem& p, const Pass& cur, double scale) {
  const double t = StudentQuantile(ModelName(p.model), p.o.confidence_level, r.degrees_of_freedom);
  return p.nf == kP ? FillCovarianceT<true>(r, p, cur, scale, t)
                    : FillCovarianceSome(r, p, cur, scale, t);
}

// The total sum of squares SST = sum w_i (y_i - m)^2 about the weighted mean m = sum w_i y_i /
// sum w_i, w_i = 1 / sigma_i^2. It depends on the data alone. Without sigma every w_i is 1,
// which the products and the sum of weights (exactly n) drop without changing a bit.
double TotalSumOfSquares(std::span<const double> y, std::span<const double> sigma) {
  const std::size_t n = y.size();
  if (sigma.empty()) {
    double sy = 0;
    for (std::size_t i = 0; i < n; ++i)
      sy += y[i];
    const double mean = sy / static_cast<double>(n);
    double sst = 0;
    for (std::size_t i = 0; i < n; ++i)
      sst += (y[i] - mean) * (y[i] - mean);
    return sst;
  }
  double sw = 0;
  double swy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 1.0 / (sigma[i] * sigma[i]);
    sw += w;
    swy += w * y[i];
  }
  const double mean = swy / sw;
  double sst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 1.0 / (sigma[i] * sigma[i]);
    sst += w * (y[i] - mean) * (y[i] - mean);
  }
  return sst;
}

// Goodness of fit from chi2 = r.chi_square and sst = TotalSumOfSquares(): R^2 = 1 - chi2 / SST
// (0 when SST = 0), adjusted R^2 = 1 - (1 - R^2) (n - 1) / dof, AIC and BIC from
// n ln(chi2 / n) (-inf at chi2 = 0) with 2p and p ln n.
void FillGoodness(FitResult& r, const Problem& p, double sst) {
  const std::size_t n = p.x.size();
  const double chi2 = r.chi_square;
  const double dof = static_cast<double>(r.degrees_of_freedom);
  const double nd = static_cast<double>(n);
  const double pd = static_cast<double>(p.nf);
  r.r_squared = sst > 0 ? 1 - chi2 / sst : 0.0;
  r.adjusted_r_squared = 1 - (1 - r.r_squared) * (nd - 1) / dof;
  const double logLik = chi2 > 0 ? nd * std::log(chi2 / nd) : -kInf;
  r.aic = logLik + 2 * pd;
  r.bic = logLik + pd * std::log(nd);
}

// The upper tail P(chi2(dof) >= chi2) of chi-square on dof degrees of freedom, the regularised
// upper incomplete gamma function Q(dof / 2, chi2 / 2); chi2 is finite and >= 0.
double ChiSquareUpperTail(const char* fn, double chi2, std::size_t dof) {
  return zel::detail::chi_square_upper(fn, chi2, static_cast<double>(dof));
}

// The result for a start at which the model cannot be evaluated: unfitted, with the counts.
[[gnu::cold, gnu::noinline]] FitResult InvalidStart(const Problem& p,
                                                    const std::array<double, kP>& a) {
  FitResult u = Unfitted(p.model, FitStatus::invalid_start, p.o,
                         Format("the model cannot be evaluated at the start values [%.17g, "
                                "%.17g, %.17g, %.17g]",
                                a[0], a[1], a[2], a[3]));
  u.points = p.x.size();
  u.free_parameters = static_cast<std::size_t>(p.nf);
  u.degrees_of_freedom = p.x.size() - static_cast<std::size_t>(p.nf);
  u.evaluations = 1;
  return u;
}

}  // namespace

// The fit: start values and the pass there, Levenberg-Marquardt, then (with statistics) the
// covariance, the residuals and the goodness of fit. A singular covariance outranks the stopping
// reason in the status; the message keeps both.
void FitPoints(Model model, std::span<const double> x, std::span<const double> y,
               std::span<const double> sigma, const FitOptions& o, FitResult& r) {
  const std::size_t n = x.size();
  const AccumulateFn accumulate = model == Model::boltzmann
                                      ? PickAccumulate<BoltzmannPass>(!sigma.empty(), o.statistics)
                                      : PickAccumulate<LogisticPass>(!sigma.empty(), o.statistics);
  Problem p{model, x, y, sigma, o, {}, 0, accumulate};
  const std::array<bool, kP> held = HeldParameters(o);
  for (int k = 0; k < kP; ++k)
    if (!held[static_cast<std::size_t>(k)]) p.idx[p.nf++] = k;

  if (!o.statistics) {
    // r may hold an earlier fit: the fields below are the ones a fit without statistics leaves
    // at their defaults (every other field is set on every path).
    r.standard_errors = {};
    r.covariance = {};
    r.correlation = {};
    r.ci_lower = {};
    r.ci_upper = {};
    r.chi_square_pvalue = 0;
    r.r_squared = 0;
    r.adjusted_r_squared = 0;
    r.aic = 0;
    r.bic = 0;
    r.residuals.clear();
  }
  Iterate s;
  s.a = StartValues(model, x, y, o);
  s.evaluations = 1;
  ResidualStore res(o.statistics, n);
  const bool finiteStart =
      std::all_of(s.a.begin(), s.a.end(), [](double v) { return std::isfinite(v); });
  if (!finiteStart || !p.accumulate(x, y, sigma, s.a, p.idx, p.nf, s.cur, res.at())) {
    r = InvalidStart(p, s.a);
    return;
  }
  const double initialChiSquare = s.cur.chi2;
  const double sst = o.statistics ? TotalSumOfSquares(y, sigma) : 0.0;
  const int iterations = Minimise(p, s, res);

  r.model = model;
  r.fixed = held;
  r.confidence_level = o.confidence_level;
  r.absolute_sigma = o.absolute_sigma;
  r.points = n;
  r.free_parameters = static_cast<std::size_t>(p.nf);
  r.degrees_of_freedom = n - static_cast<std::size_t>(p.nf);
  r.initial_chi_square = initialChiSquare;
  r.iterations = iterations;
  r.evaluations = s.evaluations;
  r.parameters = s.a;
  r.chi_square = s.cur.chi2;
  r.reduced_chi_square = s.cur.chi2 / static_cast<double>(r.degrees_of_freedom);
  bool singular = false;
  if (o.statistics) {
    r.chi_square_pvalue =
        ChiSquareUpperTail(ModelName(p.model), r.chi_square, r.degrees_of_freedom);
    singular = FillCovariance(r, p, s.cur, o.absolute_sigma ? 1.0 : r.reduced_chi_square);
    res.Take(model, x, y, s.a, r.evaluations, r.residuals);
    FillGoodness(r, p, sst);
  } else {
    r.reduced_chi_square = 0;
  }
  Message(s.status, s.why, singular, r.message);
  r.status = singular ? FitStatus::singular_curvature : s.status;
}

FitResult FitPoints(Model model, std::span<const double> x, std::span<const double> y,
                    std::span<const double> sigma, const FitOptions& options) {
  FitResult r;
  FitPoints(model, x, y, sigma, options, r);
  return r;
}

}  // namespace internal

FitResult fit(Model model, std::span<const double> x, std::span<const double> y,
              const FitOptions& options) {
  const char* fn =
      (model == Model::boltzmann || model == Model::logistic) ? ModelName(model) : "fit";
  internal::CheckOptions(fn, model, options);
  const std::span<const double> sigma = options.sigma;
  if (x.size() != y.size()) {
    Invalid(
        Format("%s: x and y must have the same length, got %zu and %zu", fn, x.size(), y.size()));
  }
  if (!sigma.empty() && sigma.size() != y.size()) {
    Invalid(Format("%s: sigma must be empty or as long as y (%zu), got %zu", fn, y.size(),
                   sigma.size()));
  }
  std::size_t missing = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double* s = sigma.empty() ? nullptr : &sigma[i];
    const int kind = internal::PointKind(model, x[i], y[i], s);
    if (kind == 1 && options.nan_policy == NanPolicy::omit) {
      ++missing;
    } else if (kind != 0) {
      const double sv = s != nullptr ? *s : 1.0;
      if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(sv)) {
        Invalid(Format("%s: data must be finite, got x[%zu] = %.17g, y[%zu] = %.17g, sigma = %.17g",
                       fn, i, x[i], i, y[i], sv));
      }
      if (!(sv > 0)) Invalid(Format("%s: sigma must be > 0, got sigma[%zu] = %.17g", fn, i, sv));
      Invalid(Format("%s: the logistic model needs x > 0, got x[%zu] = %.17g", fn, i, x[i]));
    }
  }
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> ss;
  std::span<const double> xu = x;
  std::span<const double> yu = y;
  std::span<const double> su = sigma;
  if (missing > 0) {
    internal::KeepUsable(model, x, y, sigma, xs, ys, ss);
    xu = xs;
    yu = ys;
    su = ss;
  }
  const std::size_t nfree = internal::FreeCount(options);
  if (xu.size() <= nfree) {
    Invalid(Format("%s: %zu free parameters need at least %zu points, got %zu", fn, nfree,
                   nfree + 1, xu.size()));
  }
  if (std::all_of(xu.begin(), xu.end(), [&](double v) { return v == xu[0]; })) {
    Invalid(Format("%s: x has no spread (every x is %.17g)", fn, xu[0]));
  }
  FitResult r = internal::FitPoints(model, xu, yu, su, options);
  if (r.status == FitStatus::invalid_start) {
    if (options.p0) Invalid(std::string(fn) + ": p0: " + r.message);
    throw numeric_error(std::string(fn) + ": " + r.message);
  }
  return r;
}

FitResult fit_boltzmann(std::span<const double> x, std::span<const double> y,
                        const FitOptions& options) {
  return fit(Model::boltzmann, x, y, options);
}

FitResult fit_logistic(std::span<const double> x, std::span<const double> y,
                       const FitOptions& options) {
  return fit(Model::logistic, x, y, options);
}

namespace {

void CheckUsable(const FitResult& r, const char* fn) {
  for (double v : r.parameters)
    if (!std::isfinite(v)) throw numeric_error(std::string(fn) + ": the fit has no parameters");
}

}  // namespace

Prediction FitResult::predict(std::span<const double> x, Band band, double level,
                              std::span<const double> sigma_new) const {
  constexpr const char* fn = "FitResult::predict";
  if (!(level > 0 && level < 1))
    Invalid(Format("%s: level must be in (0, 1), got %.17g", fn, level));
  if (band != Band::confidence && band != Band::prediction) {
    Invalid(
        Format("%s: band must be confidence or prediction, got %d", fn, static_cast<int>(band)));
  }
  if (!sigma_new.empty() && sigma_new.size() != x.size()) {
    Invalid(Format("%s: sigma_new must be empty or as long as x (%zu), got %zu", fn, x.size(),
                   sigma_new.size()));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]))
      Invalid(Format("%s: x must be finite, got x[%zu] = %.17g", fn, i, x[i]));
    if (model == Model::logistic && !(x[i] > 0)) {
      Invalid(Format("%s: the logistic model needs x > 0, got x[%zu] = %.17g", fn, i, x[i]));
    }
    if (!sigma_new.empty() && !(sigma_new[i] > 0 && std::isfinite(sigma_new[i]))) {
      Invalid(Format("%s: sigma_new must be finite and > 0, got sigma_new[%zu] = %.17g", fn, i,
                     sigma_new[i]));
    }
  }
  CheckUsable(*this, fn);
  const double t = StudentQuantile(fn, level, degrees_of_freedom);
  const double s2 = absolute_sigma ? 1.0 : reduced_chi_square;
  const bool noCovariance = status == FitStatus::singular_curvature;
  Prediction out;
  out.y.resize(x.size());
  out.lower.resize(x.size());
  out.upper.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double f = 0;
    double g[kP];
    try {
      internal::ModelAt(model, x[i], parameters, f, g);
    } catch (const ExcZel&) {
      throw numeric_error(Format("%s: the model overflows at x[%zu] = %.17g", fn, i, x[i]));
    }
    double var = 0;
    for (std::size_t k = 0; k < kP; ++k)
      for (std::size_t l = 0; l < kP; ++l)
        if (!fixed[k] && !fixed[l] && !noCovariance) var += g[k] * covariance[k * kP + l] * g[l];
    if (band == Band::prediction) {
      const double sn = sigma_new.empty() ? 1.0 : sigma_new[i];
      var += s2 * sn * sn;
    }
    const double half = noCovariance ? kInf : t * std::sqrt(std::max(var, 0.0));
    out.y[i] = f;
    out.lower[i] = f - half;
    out.upper[i] = f + half;
  }
  return out;
}

Estimate FitResult::effective_x(double fraction) const {
  constexpr const char* fn = "FitResult::effective_x";
  if (!(fraction > 0 && fraction < 1)) {
    Invalid(Format("%s: fraction must be in (0, 1), got %.17g", fn, fraction));
  }
  CheckUsable(*this, fn);
  // Boltzmann: x = X0 + dx ln(f / (1 - f)); logistic: x = X0 (f / (1 - f))^(1/p).
  const double L = std::log(fraction / (1 - fraction));
  double value = 0;
  double g[kP] = {};
  if (model == Model::boltzmann) {
    value = parameters[2] + parameters[3] * L;
    g[2] = 1;
    g[3] = L;
  } else {
    const double p = parameters[3];
    const double q = std::exp(L / p);
    value = parameters[2] * q;
    g[2] = q;
    g[3] = -value * L / (p * p);
  }
  if (!std::isfinite(value)) {
    throw numeric_error(Format("%s: the x at fraction %.17g is not finite", fn, fraction));
  }
  double var = 0;
  for (std::size_t k = 0; k < kP; ++k)
    for (std::size_t l = 0; l < kP; ++l)
      if (!fixed[k] && !fixed[l] && g[k] != 0 && g[l] != 0)
        var += g[k] * covariance[k * kP + l] * g[l];
  if (status == FitStatus::singular_curvature) return {value, kInf};
  return {value, std::sqrt(std::max(var, 0.0))};
}

}  // namespace zel::fit
