#pragma once
// The precise refinement of a converged fit: Gauss-Newton steps on sums accumulated in
// double-double, and the covariance from the inverse of that curvature in double-double.
//
// In double arithmetic the normal equations J'J d = J'r lose the digits of cond(J)^2: the
// computed gradient J'r carries an error of eps sum |J_ik r_i|, which moves the optimum by
// (J'J)^-1 times that error, and the rounding of J'J moves its inverse by cond(J'J) eps. With
// every product and sum exact to double-double, the gradient and the curvature are as accurate
// as the weighted residuals and Jacobian they come from, so the optimum and the covariance keep
// the digits of cond(J) eps, as an orthogonal factorisation of J would.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "zel/fit/internal/double_double.hpp"
#include "zel/fit/internal/fit_pass.hpp"
#include "zel/fit/internal/lm_minimiser.hpp"

namespace zel::fit::internal {

template <std::size_t P>
struct PrecisePass {
  DD chi2;
  DD A[P][P] = {};
  DD g[P] = {};
};

// The pass at a with every product r_i^2, J_ik r_i, J_ik J_il (weighted) summed exactly to
// double-double, over the free parameters idx[0..nf). False where the model cannot be evaluated
// or a sum is not finite.
// kCurvature false: the curvature in double (it steers the steps, which only the gradient's
// accuracy has to hold), at a fraction of the cost; true for the covariance.
template <bool kCurvature, class M>
bool AccumulatePrecise(const Problem<M>& p, const std::array<double, M::kParameters>& a,
                       PrecisePass<M::kParameters>& out) {
  constexpr std::size_t kP = M::kParameters;
  alignas(16) double f[kChunk + 1];
  Jacobian<kP> J;
  PrecisePass<kP> s;
  if (!BeginPass(p.model, a, p.x)) return false;
  for (std::size_t base = 0; base < p.x.size(); base += kChunk) {
    const std::size_t m = std::min(kChunk, p.x.size() - base);
    if (!p.model.evaluate(a, p.x.data() + base, m, f, J)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const double w = p.sigma.empty() ? 1.0 : 1 / p.sigma[base + i];
      const double r = (p.y[base + i] - f[i]) * w;
      double j[kP];
      for (int k = 0; k < p.nf; ++k)
        j[k] = J.d[p.idx[k]][i] * w;
      s.chi2 = Add(s.chi2, TwoProd(r, r));
      for (int k = 0; k < p.nf; ++k) {
        s.g[k] = Add(s.g[k], TwoProd(j[k], r));
        for (int l = 0; l <= k; ++l) {
          if constexpr (kCurvature) {
            s.A[k][l] = Add(s.A[k][l], TwoProd(j[k], j[l]));
          } else {
            s.A[k][l].hi += j[k] * j[l];
          }
        }
      }
    }
  }
  if (!std::isfinite(Value(s.chi2))) return false;
  for (int k = 0; k < p.nf; ++k) {
    if (!std::isfinite(Value(s.g[k]))) return false;
    for (int l = 0; l <= k; ++l) {
      if (!std::isfinite(Value(s.A[k][l]))) return false;
      s.A[l][k] = s.A[k][l];
    }
  }
  out = s;
  return true;
}

// LDL' of the m x m symmetric M in double-double, in place (unit L below the diagonal, 1/D on
// it); false unless every pivot exceeds tiny M_jj.
template <int N>
bool FactorLdltDD(DD M[N][N], int m, double tiny) {
  DD D[N] = {};
  for (int j = 0; j < m; ++j) {
    DD v[N] = {};
    DD d = M[j][j];
    for (int k = 0; k < j; ++k) {
      v[k] = Mul(M[j][k], D[k]);
      d = Sub(d, Mul(M[j][k], v[k]));
    }
    if (!(Value(d) > tiny * Value(M[j][j]))) return false;
    for (int i = j + 1; i < m; ++i) {
      DD t = M[i][j];
      for (int k = 0; k < j; ++k)
        t = Sub(t, Mul(M[i][k], v[k]));
      M[i][j] = Div(t, d);
    }
    D[j] = d;
    M[j][j] = Div(DD{1, 0}, d);
  }
  return true;
}

// (L D L')^-1 from the factor of FactorLdltDD().
template <int N>
void InvertLdltDD(const DD L[N][N], int m, DD out[N][N]) {
  m = m < N ? m : N;
  DD X[N][N] = {};
  for (int i = 0; i < m; ++i) {
    X[i][i] = DD{1, 0};
    for (int j = 0; j < i; ++j) {
      DD s;
      for (int k = j; k < i; ++k)
        s = Sub(s, Mul(L[i][k], X[k][j]));
      X[i][j] = s;
    }
  }
  for (int i = 0; i < m; ++i)
    for (int j = 0; j <= i; ++j) {
      DD s;
      for (int k = i; k < m; ++k)
        s = Add(s, Mul(Mul(X[k][i], L[k][k]), X[k][j]));
      out[i][j] = out[j][i] = s;
    }
}

// Solves A d = g over the free parameters not held at a bound (active), in double-double.
template <int N>
bool SolveDD(const DD A[N][N], const DD* g, const bool* active, int nf, double* d) {
  int map[N] = {};
  int m = 0;
  for (int k = 0; k < nf; ++k)
    if (!active[k]) map[m++] = k;
  DD M[N][N];
  for (int i = 0; i < m; ++i)
    for (int j = 0; j <= i; ++j)
      M[i][j] = A[map[i]][map[j]];
  if (!FactorLdltDD<N>(M, m, 0.0)) return false;
  DD z[N];
  for (int i = 0; i < m; ++i) {
    DD s = g[map[i]];
    for (int k = 0; k < i; ++k)
      s = Sub(s, Mul(M[i][k], z[k]));
    z[i] = s;
  }
  for (int i = 0; i < m; ++i)
    z[i] = Mul(z[i], M[i][i]);
  for (int i = m - 1; i >= 0; --i) {
    DD s = z[i];
    for (int k = i + 1; k < m; ++k)
      s = Sub(s, Mul(M[k][i], z[k]));
    z[i] = s;
  }
  for (int k = 0; k < nf; ++k)
    d[k] = 0;
  for (int i = 0; i < m; ++i)
    d[map[i]] = Value(z[i]);
  return true;
}

// Whether the refinement can change the result in its 10th or 11th digit: the Gauss-Newton step
// at the converged point, d = A^-1 g from the double sums, exceeds 1e-10 of a parameter, or the
// curvature scaled to unit diagonal has pivots spread over more than 1e5 (its inverse in double
// then keeps fewer than 11 of the 16 digits). Well-conditioned fits that converged tightly skip
// the refinement and its cost.
template <class M>
bool NeedsRefinement(const Problem<M>& p, const Iterate<M::kParameters>& s) {
  constexpr int kP = static_cast<int>(M::kParameters);
  double S[kP][kP];
  double z[kP] = {};
  double scale[kP] = {};
  for (int i = 0; i < p.nf; ++i) {
    if (!(s.cur.A[i][i] > 0)) return true;
    scale[i] = 1 / std::sqrt(s.cur.A[i][i]);
  }
  for (int i = 0; i < p.nf; ++i) {
    for (int j = 0; j <= i; ++j)
      S[i][j] = s.cur.A[i][j] * scale[i] * scale[j];
    z[i] = s.cur.g[i] * scale[i];
  }
  if (!FactorLdlt<kP>(S, p.nf, 0.0)) return true;
  double dmin = 1 / S[0][0];
  double dmax = dmin;
  for (int i = 1; i < p.nf; ++i) {
    dmin = std::min(dmin, 1 / S[i][i]);
    dmax = std::max(dmax, 1 / S[i][i]);
  }
  if (!(dmax < 1e5 * dmin)) return true;
  SolveLdlt<kP>(S, p.nf, z);
  for (int k = 0; k < p.nf; ++k) {
    const auto u = static_cast<std::size_t>(p.idx[k]);
    const double d = z[k] * scale[k];
    const double size = std::fabs(s.a[u]) > 0 ? std::fabs(d / s.a[u]) : std::fabs(d);
    if (!(size <= 1e-10)) return true;
  }
  return false;
}

// Gauss-Newton steps from the converged a on the precise sums, each kept while it is smaller than
// the last and does not raise the precise chi-square beyond 1e-12 of it, at most kSteps; a
// parameter at a bound that the gradient pushes out is held. Returns false (a and cur untouched)
// where the precise pass cannot be formed at a.
template <class M>
bool Refine(const Problem<M>& p, std::array<double, M::kParameters>& a,
            PrecisePass<M::kParameters>& cur, int& evaluations) {
  constexpr int kP = static_cast<int>(M::kParameters);
  constexpr int kSteps = 200;
  ++evaluations;
  if (!AccumulatePrecise<false>(p, a, cur)) return false;
  double last = 0;
  for (int step = 0; step < kSteps; ++step) {
    bool active[kP] = {};
    for (int k = 0; k < p.nf; ++k) {
      const auto u = static_cast<std::size_t>(p.idx[k]);
      const double gk = Value(cur.g[k]);
      active[k] = (a[u] <= p.o.lower[u] && gk <= 0) || (a[u] >= p.o.upper[u] && gk >= 0);
    }
    double d[kP];
    if (!SolveDD<kP>(cur.A, cur.g, active, p.nf, d)) break;
    std::array<double, M::kParameters> trial = a;
    for (int k = 0; k < p.nf; ++k) {
      const auto u = static_cast<std::size_t>(p.idx[k]);
      trial[u] = std::clamp(a[u] + d[k], p.o.lower[u], p.o.upper[u]);
    }
    if (trial == a) break;
    // The step's size relative to the parameters: near the optimum each step is a fraction of
    // the last (a fixed fraction where the residuals are large and Gauss-Newton converges
    // linearly); a step that is not, one at rounding level, or one that raises chi-square beyond
    // its rounding ends it.
    double size = 0;
    for (int k = 0; k < p.nf; ++k) {
      const auto u = static_cast<std::size_t>(p.idx[k]);
      const double scale = std::fabs(a[u]) > 0 ? std::fabs(a[u]) : 1.0;
      size = std::max(size, std::fabs(trial[u] - a[u]) / scale);
    }
    if (step > 0 && !(size < 0.95 * last)) break;
    PrecisePass<M::kParameters> next;
    ++evaluations;
    if (!AccumulatePrecise<false>(p, trial, next)) break;
    if (Value(Sub(next.chi2, cur.chi2)) > 1e-12 * Value(cur.chi2)) break;
    a = trial;
    cur = next;
    last = size;
    if (size < 1e-14) break;  // a further step would not change a printed digit
  }
  // The curvature exact at the result, for the covariance.
  ++evaluations;
  return AccumulatePrecise<true>(p, a, cur);
}

// The covariance of the free parameters from the precise curvature, times scale, into C (as
// Covariance() in fit_statistics.hpp); true when it is unusable.
template <std::size_t P>
bool PreciseCovariance(const PrecisePass<P>& cur, int nf, double scale, double C[P][P]) {
  constexpr int kP = static_cast<int>(P);
  for (int k = 0; k < nf; ++k)
    if (!(Value(cur.A[k][k]) > 0)) return true;
  DD M[kP][kP];
  for (int i = 0; i < nf; ++i)
    for (int j = 0; j <= i; ++j)
      M[i][j] = cur.A[i][j];
  if (!FactorLdltDD<kP>(M, nf, 1e-14)) return true;
  DD X[kP][kP];
  InvertLdltDD<kP>(M, nf, X);
  bool finite = true;
  for (int i = 0; i < kP; ++i)
    for (int j = 0; j < kP; ++j) {
      C[i][j] = i < nf && j < nf ? Value(X[i][j]) * scale : 0.0;
      finite &= (C[i][j] - C[i][j]) == 0;
    }
  return !finite;
}

}  // namespace zel::fit::internal
