#pragma once
// One pass of a curve model over the data: chi-square, curvature and gradient for the
// minimiser, the residuals for the statistics, and the values and gradients for predictions.
//
// A model type M gives kParameters (P) and
//   bool evaluate(const std::array<double, P>& a, const double* x, std::size_t m, double* f,
//                 Jacobian<P>& J) const;
// which writes the values f[i] = f(x[i]; a) and the derivatives J.d[k][i] = df/da_k at
// x[i] for i < m <= kChunk, and returns false where the model leaves its range (at a, or at
// one of the points): such a parameter vector is rejected. Every use of a model below goes
// through evaluate(), so a fit, its residuals and its predictions share their arithmetic.
// A model may also give bool begin_pass(a, x), called with all the points before the chunks of
// a pass (a model evaluated on the whole data at once does its work there); false rejects a.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

namespace zel::fit::internal {

// The model's begin_pass(a, x) where it has one; true otherwise.
template <class M, class A>
bool BeginPass(const M& model, const A& a, std::span<const double> x) {
  if constexpr (requires { model.begin_pass(a, x); }) {
    return model.begin_pass(a, x);
  } else {
    return true;
  }
}

inline constexpr std::size_t kChunk = 64;
using V2 = double __attribute__((vector_size(16)));
using V2i = long long __attribute__((vector_size(16)));

/// Derivatives of the model over one chunk of points, parameter-major (room for a pad point).
template <std::size_t P>
struct Jacobian {
  alignas(16) double d[P][kChunk + 1];
};

// chi2 = sum r_i^2 and, over the free parameters idx[0..nf), the curvature A = J'J (both
// triangles) and the gradient g = J'r, with r_i = (y_i - f_i) / sigma_i and
// J_ik = df_i/da_k / sigma_i.
template <std::size_t P>
struct Pass {
  double chi2 = 0;
  double A[P][P] = {};
  double g[P] = {};
};

// The pass at a: kWeighted, sigma given; kKeep, residuals (room for n + 1 values) receives
// y - f in its first n, else it is null. Points are taken in chunks: the model over the chunk,
// then the sums in two lanes (even and odd points), added at the end. The full P x P sums are
// formed whatever is fixed, and the free ones taken out at the end. The order is fixed, so a
// pass gives the same bits on every run. False (out untouched) where the model cannot be
// evaluated or a sum is not finite.
template <class M, bool kWeighted, bool kKeep>
bool Accumulate(const M& model, std::span<const double> x, std::span<const double> y,
                std::span<const double> sigma, const std::array<double, M::kParameters>& a,
                const int* idx, int nf, Pass<M::kParameters>& out, double* residuals) {
  constexpr int kP = static_cast<int>(M::kParameters);
  const std::size_t n = x.size();
  alignas(16) double f[kChunk + 1];
  alignas(16) double rw[kChunk + 1];
  Jacobian<M::kParameters> J;
  V2 chi2{0, 0};
  V2 G[kP] = {};
  V2 A[kP][kP] = {};
  if (!BeginPass(model, a, x)) return false;
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t m = std::min(kChunk, n - base);
    if (!model.evaluate(a, x.data() + base, m, f, J)) return false;
    // y - f straight into the caller's residuals when it keeps them.
    double* r = kKeep ? residuals + base : rw;
    const double* yc = y.data() + base;
    for (std::size_t i = 0; i < m; ++i)
      r[i] = yc[i] - f[i];
    if constexpr (kWeighted) {
      const double* s = sigma.data() + base;
      for (std::size_t i = 0; i < m; ++i) {
        const double w = 1 / s[i];
        rw[i] = r[i] * w;
        for (int k = 0; k < kP; ++k)
          J.d[k][i] *= w;
      }
      r = rw;
    }
    // An odd chunk ends in a zero point, which adds nothing (residuals have room for it).
    const std::size_t mm = m + (m & 1);
    if (m & 1) {
      r[m] = 0;
      for (int k = 0; k < kP; ++k)
        J.d[k][m] = 0;
    }
    for (std::size_t i = 0; i < mm; i += 2) {
      V2 ri;
      V2 j[kP];
      __builtin_memcpy(&ri, r + i, sizeof ri);
      for (int k = 0; k < kP; ++k)
        __builtin_memcpy(&j[k], J.d[k] + i, sizeof ri);
      chi2 += ri * ri;
      for (int k = 0; k < kP; ++k) {
        G[k] += j[k] * ri;
        for (int l = 0; l <= k; ++l)
          A[k][l] += j[k] * j[l];
      }
    }
  }
  const double c2 = chi2[0] + chi2[1];
  if (!std::isfinite(c2)) return false;
  Pass<M::kParameters> p;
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

// chi2 = sum r_i^2 alone at a, for a model whose values cost far less than its derivatives
// (M gives begin_values(a, x) and values(a, x, m, f)): the chunks, lanes and order of
// Accumulate, so the same bits as its chi2. False where the model cannot be evaluated or chi2 is
// not finite.
template <class M, bool kWeighted>
bool ChiSquareOnly(const M& model, std::span<const double> x, std::span<const double> y,
                   std::span<const double> sigma, const std::array<double, M::kParameters>& a,
                   double& out) {
  const std::size_t n = x.size();
  alignas(16) double f[kChunk + 1];
  alignas(16) double r[kChunk + 1];
  V2 chi2{0, 0};
  if (!model.begin_values(a, x)) return false;
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t m = std::min(kChunk, n - base);
    if (!model.values(a, x.data() + base, m, f)) return false;
    const double* yc = y.data() + base;
    for (std::size_t i = 0; i < m; ++i)
      r[i] = yc[i] - f[i];
    if constexpr (kWeighted) {
      const double* s = sigma.data() + base;
      for (std::size_t i = 0; i < m; ++i) {
        const double w = 1 / s[i];
        r[i] = r[i] * w;
      }
    }
    const std::size_t mm = m + (m & 1);
    if (m & 1) r[m] = 0;
    for (std::size_t i = 0; i < mm; i += 2) {
      V2 ri;
      __builtin_memcpy(&ri, r + i, sizeof ri);
      chi2 += ri * ri;
    }
  }
  const double c2 = chi2[0] + chi2[1];
  if (!std::isfinite(c2)) return false;
  out = c2;
  return true;
}

template <class M>
using AccumulateFn = bool (*)(const M&, std::span<const double>, std::span<const double>,
                              std::span<const double>, const std::array<double, M::kParameters>&,
                              const int*, int, Pass<M::kParameters>&, double*);

template <class M>
AccumulateFn<M> PickAccumulate(bool weighted, bool keep) {
  if (keep) return weighted ? &Accumulate<M, true, true> : &Accumulate<M, false, true>;
  return weighted ? &Accumulate<M, true, false> : &Accumulate<M, false, false>;
}

// y - f at a into residuals (room for x.size() values); false where the model cannot be
// evaluated.
template <class M>
bool Residuals(const M& model, std::span<const double> x, std::span<const double> y,
               const std::array<double, M::kParameters>& a, double* residuals) {
  alignas(16) double f[kChunk + 1];
  Jacobian<M::kParameters> J;
  if (!BeginPass(model, a, x)) return false;
  for (std::size_t base = 0; base < x.size(); base += kChunk) {
    const std::size_t m = std::min(kChunk, x.size() - base);
    if (!model.evaluate(a, x.data() + base, m, f, J)) return false;
    for (std::size_t i = 0; i < m; ++i)
      residuals[base + i] = y[base + i] - f[i];
  }
  return true;
}

// Values f(x_i; a) into f and, with covariance C (P x P row-major, zero for held parameters),
// the variances g' C g of the curve, g = df/da at x_i, into var (skipped when var is null).
// Returns the index of the first point of the first chunk the model cannot evaluate, or
// x.size() when every chunk was evaluated.
template <class M>
std::size_t Values(const M& model, std::span<const double> x,
                   const std::array<double, M::kParameters>& a, const double* C, double* f,
                   double* var) {
  constexpr std::size_t kP = M::kParameters;
  Jacobian<kP> J;
  alignas(16) double fc[kChunk + 1];
  if (!BeginPass(model, a, x)) return 0;
  for (std::size_t base = 0; base < x.size(); base += kChunk) {
    const std::size_t m = std::min(kChunk, x.size() - base);
    if (!model.evaluate(a, x.data() + base, m, fc, J)) return base;
    std::copy(fc, fc + m, f + base);
    if (var == nullptr) continue;
    for (std::size_t i = 0; i < m; ++i) {
      double v = 0;
      for (std::size_t k = 0; k < kP; ++k)
        for (std::size_t l = 0; l < kP; ++l)
          if (C[k * kP + l] != 0) v += J.d[k][i] * C[k * kP + l] * J.d[l][i];
      var[base + i] = v;
    }
  }
  return x.size();
}

}  // namespace zel::fit::internal
