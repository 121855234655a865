#pragma once
// The Boltzmann and logistic models as model types of the minimiser (fit_pass.hpp): values and
// analytic derivatives over a chunk of points, their range, start values and ECx.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "zel/fit/internal/fit_pass.hpp"
#include "zel/fit/internal/sigmoid_adapter.hpp"

namespace zel::fit::internal {

// Boltzmann [A1, A2, X0, dx]: t = (x - X0)/dx, e = exp(-t), g = 1/(1 + e),
// f = A1 + (A2 - A1) g, df/da = [e g, g, -(A2 - A1) e g^2/dx, -(A2 - A1) e g^2 t/dx].
// The model leaves its range (as in the library's kernel) for t > 185 or e > 1e80.
struct BoltzmannModel {
  static constexpr std::size_t kParameters = 4;
  static constexpr Model kModel = Model::boltzmann;

  bool evaluate(const std::array<double, 4>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<4>& J) const {
    const double a1 = a[0];
    const double da = a[1] - a[0];
    const double x0 = a[2];
    const double inv = 1 / a[3];
    const double c = (a[1] - a[0]) / a[3];
    alignas(16) double e[kChunk];
    alignas(16) double t[kChunk];
    bool ok = true;
    // The transcendental part point by point, the rest in a loop the compiler vectorises.
    for (std::size_t i = 0; i < m; ++i) {
      const double ti = (x[i] - x0) * inv;
      ok &= !(ti > 185);
      const double ei = std::exp(-ti);
      ok &= !(ei > 1e80);
      t[i] = ti;
      e[i] = ei;
    }
    for (std::size_t i = 0; i < m; ++i) {
      const double g = 1 / (1 + e[i]);
      const double eg = e[i] * g;
      const double s = c * eg * g;
      f[i] = a1 + da * g;
      J.d[0][i] = eg;
      J.d[1][i] = g;
      J.d[2][i] = -s;
      J.d[3][i] = -s * t[i];
    }
    return ok;
  }

  static bool admits(double) { return true; }

  static std::array<double, 4> start(std::span<const double> x, std::span<const double> y) {
    return AutomaticStartValues(kModel, x, y);
  }

  // x at A1 + q (A2 - A1): X0 + dx L, L = ln(q / (1 - q)), with its gradient.
  static double inverse(const std::array<double, 4>& a, double L, std::array<double, 4>& g) {
    g = {0, 0, 1, L};
    return a[2] + a[3] * L;
  }
};

// Logistic [A1, A2, X0, p]: u = x/X0, e = u^p, g = 1/(1 + e), f = A2 + (A1 - A2) g,
// df/da = [g, e g, (A1 - A2) p e g^2/X0, (A2 - A1) ln(u) e g^2]. Out of range (as in the
// library's kernel): X0 = 0, |p| > 180, u <= 0.
struct LogisticModel {
  static constexpr std::size_t kParameters = 4;
  static constexpr Model kModel = Model::logistic;

  bool evaluate(const std::array<double, 4>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<4>& J) const {
    if (a[2] == 0 || a[3] > 180 || a[3] < -180) return false;
    const double a1 = a[0];
    const double a2 = a[1];
    const double x0 = a[2];
    const double p = a[3];
    const double c2 = (a[0] - a[1]) * a[3] / a[2];
    const double c3 = a[1] - a[0];
    alignas(16) double e[kChunk];
    alignas(16) double t[kChunk];
    bool ok = true;
    for (std::size_t i = 0; i < m; ++i) {
      const double u = x[i] / x0;
      ok &= !(u <= 0);
      e[i] = std::pow(u, p);
      t[i] = std::log(u);
    }
    for (std::size_t i = 0; i < m; ++i) {
      const double g = 1 / (1 + e[i]);
      const double eg = e[i] * g;
      f[i] = a2 + (a1 - a2) * g;
      J.d[0][i] = g;
      J.d[1][i] = eg;
      J.d[2][i] = c2 * eg * g;
      J.d[3][i] = c3 * t[i] * eg * g;
    }
    return ok;
  }

  static bool admits(double x) { return x > 0; }

  static std::array<double, 4> start(std::span<const double> x, std::span<const double> y) {
    return AutomaticStartValues(kModel, x, y);
  }

  // x at A1 + q (A2 - A1): X0 (q / (1 - q))^(1/p) = X0 exp(L / p), with its gradient.
  static double inverse(const std::array<double, 4>& a, double L, std::array<double, 4>& g) {
    const double p = a[3];
    const double q = std::exp(L / p);
    const double value = a[2] * q;
    g = {0, 0, q, -value * L / (p * p)};
    return value;
  }
};

}  // namespace zel::fit::internal
