#include "zel/fit/internal/sigmoid_adapter.hpp"

#include <vector>

#include "zel/fit/fit_io_curve.hpp"

namespace zel::fit::internal {

// FitIOCurve with no iteration computes its start values, leaves them in the parameter vector
// and returns false without stepping.
std::array<double, 4> AutomaticStartValues(Model model, std::span<const double> x,
                                           std::span<const double> y) {
  const std::vector<double> X(x.begin(), x.end());
  const std::vector<double> Y(y.begin(), y.end());
  std::vector<double> p;
  double chisq = 0;
  const EnFitFunction ff =
      model == Model::boltzmann ? EnFitFunction::boltzmann : EnFitFunction::logistic;
  (void)FitIOCurve(X, Y, ff, nullptr, p, chisq, 0);
  std::array<double, 4> a{};
  if (p.size() == 4) {
    for (std::size_t k = 0; k < 4; ++k)
      a[k] = p[k];
  }
  return a;
}

}  // namespace zel::fit::internal
