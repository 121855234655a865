#include "zel/fit/internal/sigmoid_adapter.hpp"

namespace zel::fit::internal {

// The start values FitIOCurve computes without settings, taken straight from the points: no
// copies and no minimiser workspace. Boltzmann: A1 and A2 the means (terms Y/k, k = N/3, 0 for
// N < 3) of the first and last k points, X0 = X[N/2], dx = (X[N-1] - X[0])/3. Logistic:
// [Y[0], Y[N-1], X[N/2], 2].
std::array<double, 4> AutomaticStartValues(Model model, std::span<const double> x,
                                           std::span<const double> y) {
  const std::size_t n = x.size();
  const std::size_t h = n / 2;
  if (model == Model::logistic) return {y[0], y[n - 1], x[h], 2.0};
  const std::size_t k = n / 3;
  const double kd = static_cast<double>(k);
  double a1 = 0;
  double a2 = 0;
  for (std::size_t i = 0; i < k; ++i)
    a1 = a1 + y[i] / kd;
  for (std::size_t i = 0; i < k; ++i)
    a2 = a2 + y[n - 1 - i] / kd;
  return {a1, a2, x[h], (x[n - 1] - x[0]) / 3};
}

}  // namespace zel::fit::internal
