#include "zel/fit/model_functions.hpp"

#include "zel/fit/internal/sigmoid_kernels.hpp"

// Both models check every range before the first write: the point kernels compute into a local
// array, and y and derivs are stored only after they return.

namespace zel::fit {

void BoltzmannModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& derivs) {
  if (a.size() != 4 || derivs.size() != a.size()) return;
  double value = 0;
  double d[4];
  detail::boltzmann_point(x, a[0], a[1], a[2], a[3], value, d);
  y = value;
  for (int k = 0; k < 4; ++k)
    derivs[k] = d[k];
}

void LogisticModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& derivs) {
  if (a.size() != 4 || derivs.size() != a.size()) return;
  double value = 0;
  double d[4];
  detail::logistic_point(x, a[0], a[1], a[2], a[3], value, d);
  y = value;
  for (int k = 0; k < 4; ++k)
    derivs[k] = d[k];
}

}  // namespace zel::fit
