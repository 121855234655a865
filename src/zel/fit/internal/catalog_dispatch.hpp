#pragma once
// The model type of each model of the catalog, for code that runs one template over the model.

#include <array>
#include <cmath>

#include "zel/fit/curve_models.hpp"
#include "zel/fit/internal/catalog_models.hpp"
#include "zel/fit/internal/curve_driver.hpp"
#include "zel/fit/internal/sigmoid_models.hpp"

namespace zel::fit::internal {

// A sigmoid model of the minimiser with the catalog's inverse, at q rather than ln(q / (1 - q)).
template <class S>
struct CatalogSigmoid : S {
  static bool inverse(const std::array<double, 4>& a, double q, double& x,
                      std::array<double, 4>& g) {
    x = S::inverse(a, std::log(q / (1 - q)), g);
    return true;
  }
};

// Calls f with the model type of `model`.
template <class F>
decltype(auto) WithCurveModel(CurveModel model, F&& f) {
  switch (model) {
    case CurveModel::boltzmann:
      return f(CatalogSigmoid<BoltzmannModel>{});
    case CurveModel::logistic:
      return f(CatalogSigmoid<LogisticModel>{});
    case CurveModel::richards:
      return f(RichardsModel{});
    case CurveModel::double_boltzmann:
      return f(DoubleBoltzmannModel{});
    case CurveModel::exponential_decay:
      return f(ExponentialDecayModel{});
    case CurveModel::exponential_decay2:
      return f(ExponentialDecay2Model{});
    case CurveModel::exponential_rise:
      return f(ExponentialRiseModel{});
    case CurveModel::exponential_rise2:
      return f(ExponentialRise2Model{});
    case CurveModel::michaelis_menten:
      return f(MichaelisMentenModel{});
    case CurveModel::hill_binding:
      return f(HillBindingModel{});
    case CurveModel::gaussian:
      return f(GaussianModel{});
    case CurveModel::lorentzian:
      return f(LorentzianModel{});
    case CurveModel::power_law:
      return f(PowerLawModel{});
    case CurveModel::weibull1:
      return f(WeibullModel<false>{});
    case CurveModel::weibull2:
      return f(WeibullModel<true>{});
  }
  InvalidCurve(Format("fit: model must be one of the catalog's, got %d", static_cast<int>(model)));
}

}  // namespace zel::fit::internal
