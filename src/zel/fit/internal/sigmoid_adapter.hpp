#pragma once
// The automatic start values of FitIOCurve, taken by the modern sigmoid fit.

#include <array>
#include <span>

#include "zel/fit/sigmoid_fit.hpp"

namespace zel::fit::internal {

/// The library's automatic start values [A1, A2, X0, w] for the points (x, y), x.size() >= 1.
std::array<double, 4> AutomaticStartValues(Model model, std::span<const double> x,
                                           std::span<const double> y);

}  // namespace zel::fit::internal
