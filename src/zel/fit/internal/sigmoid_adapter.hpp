#pragma once
// The one place where the modern fit reaches the library's sigmoid kernels: the model point
// functions with their analytic derivatives, and the automatic start values of FitIOCurve.

#include <array>
#include <span>

#include "zel/fit/internal/sigmoid_kernels.hpp"
#include "zel/fit/sigmoid_fit.hpp"

namespace zel::fit::internal {

/// Model value y and derivatives d[0..3] at x for parameters a. Throws ExcZel where the model
/// leaves the range of its exponential or power (the caller treats that as a failed point).
inline void ModelAt(Model model, double x, const std::array<double, 4>& a, double& y, double* d) {
  if (model == Model::boltzmann) {
    detail::BoltzmannKernel::point(x, a.data(), y, d);
  } else {
    detail::LogisticKernel::point(x, a.data(), y, d);
  }
}

/// The point kernels as types with point(x, a, y, d), for loops specialised by model.
using BoltzmannPoint = detail::BoltzmannKernel;
using LogisticPoint = detail::LogisticKernel;

/// The library's automatic start values [A1, A2, X0, w] for the points (x, y), x.size() >= 1.
std::array<double, 4> AutomaticStartValues(Model model, std::span<const double> x,
                                           std::span<const double> y);

}  // namespace zel::fit::internal
