#pragma once
// The plain sigmoid curve-fit driver over the plain minimiser step and models, the oracle of
// the library's FitIOCurve.

#include <vector>

#include "zel/fit/fit_io_curve.hpp"

namespace zel_test::reference {

/// Start values, at most numIterations steps, convergence on a chi-square decrease below 0.01
/// and the covariance call, with every point's standard deviation 0.1.
bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y, EnFitFunction FF,
                const CFitStartParameters* Param, std::vector<double>& FFParam, double& Chisq,
                int numIterations);

}  // namespace zel_test::reference
