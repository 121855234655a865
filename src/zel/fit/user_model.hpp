#pragma once
/// Curve models the user writes, fitted by the minimiser of the catalog: the same damping,
/// stopping rules, bounds, held parameters and statistics, and a CurveFitResult whose predict()
/// goes through the model's own evaluation.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zel/fit/curve_models.hpp"

namespace zel::fit {

/// Most points a UserModel is asked to evaluate at once.
inline constexpr std::size_t kUserChunk = 64;

/// A curve model of the user's: p parameters (1 ... kMaxParameters), its values and derivatives
/// over chunks of points. The minimiser calls evaluate() from the fitting thread only; a model
/// shared by threads fitting at once must be safe for concurrent const calls.
class UserModel {
 public:
  virtual ~UserModel() = default;

  /// Number of parameters.
  virtual std::size_t parameters() const = 0;

  /// The values f[i] = f(x[i]; a) and derivatives jac[k * stride + i] = df/da_k at x[i] for
  /// i < m (m <= kUserChunk). False where the model cannot be evaluated at a or at a point: the
  /// minimiser rejects a. A value or derivative that is not finite rejects a as well. jac is
  /// null (the values alone) only for a values_first() model, after begin_values().
  virtual bool evaluate(std::span<const double> a, const double* x, std::size_t m, double* f,
                        double* jac, std::size_t stride) const = 0;

  /// Called with all the points before each pass of evaluate() over them at a (a model that
  /// evaluates the whole data at once does its work here). False rejects a.
  virtual bool begin_pass(std::span<const double> a, std::span<const double> x) const {
    (void)a, (void)x;
    return true;
  }

  /// True: the minimiser evaluates the values alone at a trial point (begin_values(), then
  /// evaluate() with jac null) and asks for the derivatives only where the trial lowers
  /// chi-square; the fit is the same, for a model whose derivatives cost more than its values.
  virtual bool values_first() const { return false; }
  /// As begin_pass(), before a pass of evaluate() with jac null (values_first() models only).
  virtual bool begin_values(std::span<const double> a, std::span<const double> x) const {
    return begin_pass(a, x);
  }

  /// False for an x outside the model's domain (an invalid argument of fit and predict).
  virtual bool admits(double x) const {
    (void)x;
    return true;
  }

  /// True when start() gives start values from the data; otherwise a fit needs p0.
  virtual bool has_start_values() const { return false; }
  /// Start values into a (parameters() values) from points in ascending x.
  virtual void start(std::span<const double> x, std::span<const double> y,
                     std::span<double> a) const {
    (void)x, (void)y, (void)a;
  }

  /// Names of the parameters (default "p0", "p1", ...).
  virtual std::vector<std::string> parameter_names() const;
};

/// Fits the user's model to the points (x, y); `name` becomes the result's model. Throws
/// std::invalid_argument as fit() of the catalog, for a model of 0 or more than kMaxParameters
/// parameters and, without p0, for a model without start values.
CurveFitResult fit(std::shared_ptr<const UserModel> model, std::span<const double> x,
                   std::span<const double> y, const CurveOptions& options = {},
                   std::string name = "user");

}  // namespace zel::fit
