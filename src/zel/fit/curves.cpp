/*
 * Evaluates Boltzmann and logistic sigmoids and builds linear and logarithmic sample grids. The
 * curve routines check the parameter vector, then share the two inline formulas, so a single value
 * and a whole curve agree. The half-level search samples the logistic curve through
 * GetLogisticCurve and scans the result. No state is kept between calls.
 */
#include "zel/fit/curves.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zel::fit {
namespace {

// Must run before Param is indexed, since operator[] does no bounds check.
void require_four_parameters(const std::vector<double>& Param, const char* routine) {
  if (Param.size() < 4) {
    throw std::out_of_range(std::string(routine) + ": parameter vector needs 4 values");
  }
}

// t = (x - X0)/dx; e = exp(-t); y = (A2 - A1)/(e + 1) + A1.
inline double boltzmann_value(double x, double A1, double A2, double X0, double dx) {
  const double t = (x - X0) / dx;
  const double e = std::exp(-t);
  return (A2 - A1) / (e + 1) + A1;
}

// u = x/X0; e = u^p; y = (A1 - A2)/(e + 1) + A2.
inline double logistic_value(double x, double A1, double A2, double X0, double p) {
  const double u = x / X0;
  const double e = std::pow(u, p);
  // For positive p, e grows with x and the curve runs from A1 to A2; at x = X0, e is 1 and y lies
  // half way.
  return (A1 - A2) / (e + 1) + A2;
}

}  // namespace

std::vector<double> GetBoltzmannCurve(const std::vector<double>& X,
                                      const std::vector<double>& Param) {
  std::vector<double> result;
  // Has to stay ahead of the parameter check, or an empty X with a short Param would throw.
  if (X.empty()) return result;
  require_four_parameters(Param, "GetBoltzmannCurve");
  result.reserve(X.size());
  for (const double x : X) {
    result.push_back(boltzmann_value(x, Param[0], Param[1], Param[2], Param[3]));
  }
  return result;
}

std::vector<double> GetLogisticCurve(const std::vector<double>& X,
                                     const std::vector<double>& Param) {
  require_four_parameters(Param, "GetLogisticCurve");
  const double A1 = Param[0];
  const double A2 = Param[1];
  const double X0 = Param[2];
  const double p = Param[3];
  std::vector<double> result(X.size());
  for (std::size_t i = 0; i < X.size(); ++i)
    result[i] = logistic_value(X[i], A1, A2, X0, p);
  return result;
}

std::vector<double> GetEqualDistanceValues(double lowerLimit, double upperLimit, int samplingCount,
                                           bool firstXIsZero) {
  const double lower = firstXIsZero ? 0.0 : lowerLimit;
  const double upper = upperLimit;
  // A count of 0 makes this division non-finite, and the single pass of the loop then yields 0 *
  // step = NaN.
  const double step = (upper - lower) / static_cast<double>(samplingCount);
  std::vector<double> result;
  if (samplingCount < 0) return result;
  result.reserve(static_cast<std::size_t>(samplingCount) + 1);
  // The 64-bit index can step past the largest int count without overflow. Multiplying by i
  // instead of adding step repeatedly keeps rounding errors from piling up.
  for (std::int64_t i = 0; i <= samplingCount; ++i) {
    result.push_back(static_cast<double>(i) * step + lower);
  }
  return result;
}

std::vector<double> GetLogXValues(double lowerLimit, double upperLimit, int samplingCount) {
  const double la = std::log10(lowerLimit);
  const double lu = std::log10(upperLimit);
  // Limits 1 and 100 with a count of 2 give la = 0 and step = 1, hence the values 1, 10 and 100.
  const double step = (lu - la) / static_cast<double>(samplingCount);
  std::vector<double> result;
  if (samplingCount < 0) return result;
  result.reserve(static_cast<std::size_t>(samplingCount) + 1);
  for (std::int64_t i = 0; i <= samplingCount; ++i) {
    result.push_back(std::pow(10.0, static_cast<double>(i) * step + la));
  }
  return result;
}

double GetBoltzmannValue(double x, const std::vector<double>& Param) {
  require_four_parameters(Param, "GetBoltzmannValue");
  return boltzmann_value(x, Param[0], Param[1], Param[2], Param[3]);
}

double GetLogisticSlopeAtCenter(const std::vector<double>& Param) {
  require_four_parameters(Param, "GetLogisticSlopeAtCenter");
  // At X0 the power term is 1, so the squared denominator (1 + 1)^2 supplies the 4. A1 = 0, A2 =
  // 10, X0 = 5 and p = 2 give 10 * 2 / 20 = 1.
  return (Param[1] - Param[0]) * Param[3] / (Param[2] * 4);
}

bool FindLogisticHalfLevelCrossing(const std::vector<double>& X, const std::vector<double>& Param,
                                   double& x, double& y) {
  require_four_parameters(Param, "FindLogisticHalfLevelCrossing");
  const std::vector<double> curve = GetLogisticCurve(X, Param);
  const double A1 = Param[0];
  const double A2 = Param[1];
  const double half = (A2 - A1) * 50 / 100 + A1;
  const bool rising = A2 > A1;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    // The comparison is strict and nothing is interpolated: with A1 = 0, A2 = 10, X0 = 5, p = 2
    // and X = {1, 5, 8}, the sample at 5 equals the half level and is passed over, so x becomes 8.
    // NaN samples compare false and are skipped. The scan follows the order of X, sorted or not.
    if (rising ? curve[i] > half : curve[i] < half) {
      x = X[i];
      y = curve[i];
      return true;
    }
  }
  return false;
}

}  // namespace zel::fit
