#pragma once
/// Sigmoid model functions with their parameter derivatives, as the minimiser calls them.
///
/// Both check the argument ranges of their exponential or power first and throw ExcZel outside
/// them; every check comes before the first write, so a throwing call changes nothing.

#include "zel/core/zel_vec.hpp"

namespace zel::fit {

/// A model with derivatives: y = model(x; a) and derivs[k] = dy/da[k]. The minimiser's general
/// path calls any such function once per point.
using ModelFunction = void (*)(double x, const ZELVec<double>& a, double& y,
                               ZELVec<double>& derivs);

/// Boltzmann model y = A1 + (A2 - A1) / (1 + exp(-(x - X0)/dx)), a = [A1, A2, X0, dx], and its
/// four derivatives. Does nothing (and throws nothing) unless a has 4 elements and derivs as
/// many as a. Throws ExcZel "Exponent of fit out of range" for (x - X0)/dx > 185 and
/// "Fit out of range" when exp(-(x - X0)/dx) exceeds 1e80 (t below about -184.2); NaN passes
/// both checks and flows into y and derivs.
void BoltzmannModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& derivs);

/// Logistic model y = A2 + (A1 - A2) / (1 + (x/X0)^p), a = [A1, A2, X0, p], and its four
/// derivatives. Does nothing (and throws nothing) unless a has 4 elements and derivs as many as
/// a. Throws ExcZel "Parameter X0 is 0" (also for -0), "Exponent of fit out of positive range"
/// (p > 180), "Exponent of fit out of negative range" (p < -180) or "Invalid argument for pow
/// function" (x/X0 <= 0, so x = 0 or x of the other sign than X0), tested in that order.
void LogisticModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& derivs);

}  // namespace zel::fit

using zel::fit::BoltzmannModel;
using zel::fit::LogisticModel;
using zel::fit::ModelFunction;
