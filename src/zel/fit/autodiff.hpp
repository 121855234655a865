#pragma once
/// Forward-mode automatic differentiation for user models written as a formula: a dual number
/// carrying a value and its P partial derivatives, and AutoDiffModel, which turns a functor
///   template <class T> T operator()(const std::array<T, P>& a, double x) const;
/// into a UserModel whose derivatives are exact to rounding.

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zel/fit/user_model.hpp"

namespace zel::fit {

/// v + sum_k d[k] e_k, the e_k infinitesimal with e_j e_k = 0.
template <std::size_t P>
struct Dual {
  double v = 0;
  std::array<double, P> d{};

  Dual() = default;
  Dual(double value) : v(value) {}  // NOLINT: constants mix with duals as in the formula
  static Dual variable(double value, std::size_t k) {
    Dual r(value);
    r.d[k] = 1;
    return r;
  }
  // The chain rule: g(v) with derivative g'(v) = slope.
  Dual chain(double value, double slope) const {
    Dual r(value);
    for (std::size_t k = 0; k < P; ++k)
      r.d[k] = slope * d[k];
    return r;
  }
};

template <std::size_t P>
Dual<P> operator+(const Dual<P>& a, const Dual<P>& b) {
  Dual<P> r(a.v + b.v);
  for (std::size_t k = 0; k < P; ++k)
    r.d[k] = a.d[k] + b.d[k];
  return r;
}
template <std::size_t P>
Dual<P> operator-(const Dual<P>& a, const Dual<P>& b) {
  Dual<P> r(a.v - b.v);
  for (std::size_t k = 0; k < P; ++k)
    r.d[k] = a.d[k] - b.d[k];
  return r;
}
template <std::size_t P>
Dual<P> operator-(const Dual<P>& a) {
  return a.chain(-a.v, -1);
}
template <std::size_t P>
Dual<P> operator*(const Dual<P>& a, const Dual<P>& b) {
  Dual<P> r(a.v * b.v);
  for (std::size_t k = 0; k < P; ++k)
    r.d[k] = a.d[k] * b.v + a.v * b.d[k];
  return r;
}
template <std::size_t P>
Dual<P> operator/(const Dual<P>& a, const Dual<P>& b) {
  const double q = a.v / b.v;
  Dual<P> r(q);
  for (std::size_t k = 0; k < P; ++k)
    r.d[k] = (a.d[k] - q * b.d[k]) / b.v;
  return r;
}
template <std::size_t P>
Dual<P> operator+(const Dual<P>& a, double b) {
  return a + Dual<P>(b);
}
template <std::size_t P>
Dual<P> operator+(double a, const Dual<P>& b) {
  return Dual<P>(a) + b;
}
template <std::size_t P>
Dual<P> operator-(const Dual<P>& a, double b) {
  return a - Dual<P>(b);
}
template <std::size_t P>
Dual<P> operator-(double a, const Dual<P>& b) {
  return Dual<P>(a) - b;
}
template <std::size_t P>
Dual<P> operator*(const Dual<P>& a, double b) {
  return a.chain(a.v * b, b);
}
template <std::size_t P>
Dual<P> operator*(double a, const Dual<P>& b) {
  return b.chain(a * b.v, a);
}
template <std::size_t P>
Dual<P> operator/(const Dual<P>& a, double b) {
  return a.chain(a.v / b, 1 / b);
}
template <std::size_t P>
Dual<P> operator/(double a, const Dual<P>& b) {
  return Dual<P>(a) / b;
}

template <std::size_t P>
Dual<P> exp(const Dual<P>& a) {
  const double e = std::exp(a.v);
  return a.chain(e, e);
}
template <std::size_t P>
Dual<P> log(const Dual<P>& a) {
  return a.chain(std::log(a.v), 1 / a.v);
}
template <std::size_t P>
Dual<P> sqrt(const Dual<P>& a) {
  const double s = std::sqrt(a.v);
  return a.chain(s, 0.5 / s);
}
template <std::size_t P>
Dual<P> sin(const Dual<P>& a) {
  return a.chain(std::sin(a.v), std::cos(a.v));
}
template <std::size_t P>
Dual<P> cos(const Dual<P>& a) {
  return a.chain(std::cos(a.v), -std::sin(a.v));
}
template <std::size_t P>
Dual<P> atan(const Dual<P>& a) {
  return a.chain(std::atan(a.v), 1 / (1 + a.v * a.v));
}
/// a^b for a dual base and a constant exponent.
template <std::size_t P>
Dual<P> pow(const Dual<P>& a, double b) {
  const double p = std::pow(a.v, b);
  return a.chain(p, b * std::pow(a.v, b - 1));
}
/// a^b = exp(b ln a) for a dual exponent (a > 0).
template <std::size_t P>
Dual<P> pow(const Dual<P>& a, const Dual<P>& b) {
  return exp(b * log(a));
}
template <std::size_t P>
Dual<P> pow(double a, const Dual<P>& b) {
  const double p = std::pow(a, b.v);
  return b.chain(p, p * std::log(a));
}

/// A UserModel from a functor F with template <class T> T operator()(const std::array<T, P>& a,
/// double x) const: values from F at double, derivatives from F at Dual<P>. Optional: names,
/// and a start function std::array<double, P>(std::span<const double> x,
/// std::span<const double> y) (ascending x).
template <std::size_t P, class F>
class AutoDiffModel final : public UserModel {
 public:
  using Start = std::array<double, P> (*)(std::span<const double>, std::span<const double>);

  explicit AutoDiffModel(F f, std::vector<std::string> names = {}, Start start_values = nullptr)
      : f_(std::move(f)), names_(std::move(names)), start_(start_values) {}

  std::size_t parameters() const override { return P; }
  bool evaluate(std::span<const double> a, const double* x, std::size_t m, double* f, double* jac,
                std::size_t stride) const override {
    std::array<Dual<P>, P> d;
    for (std::size_t k = 0; k < P; ++k)
      d[k] = Dual<P>::variable(a[k], k);
    for (std::size_t i = 0; i < m; ++i) {
      const Dual<P> r = f_(d, x[i]);
      f[i] = r.v;
      for (std::size_t k = 0; k < P; ++k)
        jac[k * stride + i] = r.d[k];
    }
    return true;
  }
  bool has_start_values() const override { return start_ != nullptr; }
  void start(std::span<const double> x, std::span<const double> y,
             std::span<double> a) const override {
    const auto s = start_(x, y);
    for (std::size_t k = 0; k < P; ++k)
      a[k] = s[k];
  }
  std::vector<std::string> parameter_names() const override {
    return names_.size() == P ? names_ : UserModel::parameter_names();
  }

 private:
  F f_;
  std::vector<std::string> names_;
  Start start_;
};

/// A shared AutoDiffModel of f, for fit().
template <std::size_t P, class F>
std::shared_ptr<const UserModel> autodiff_model(F f, std::vector<std::string> names = {}) {
  return std::make_shared<const AutoDiffModel<P, F>>(std::move(f), std::move(names));
}

}  // namespace zel::fit
