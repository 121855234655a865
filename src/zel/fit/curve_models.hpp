#pragma once
/// The catalog of curve models and their fit: every model of the catalog goes through the
/// minimiser of the sigmoid fits (the same damping, stopping rules, bounds, held parameters and
/// statistics), with analytic derivatives, automatic start values from the data and named
/// parameters.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zel/fit/sigmoid_fit.hpp"

namespace zel::fit {

/// Most parameters a model of this library may have.
inline constexpr std::size_t kMaxParameters = 10;

/// The models of the catalog, with their parameters in order. "x > 0": the model needs x > 0.
enum class CurveModel {
  /// A1 + (A2 - A1) / (1 + exp(-(x - X0) / dx)); [A1, A2, X0, dx].
  boltzmann,
  /// A2 + (A1 - A2) / (1 + (x / X0)^p), the four-parameter logistic (Hill); [A1, A2, X0, p],
  /// x > 0.
  logistic,
  /// A2 + (A1 - A2) / (1 + (x / X0)^p)^s, the five-parameter logistic (Richards, asymmetric);
  /// [A1, A2, X0, p, s], x > 0.
  richards,
  /// A1 + (A2 - A1) (h / (1 + exp((X01 - x) / k1)) + (1 - h) / (1 + exp((X02 - x) / k2)));
  /// [A1, A2, h, X01, k1, X02, k2].
  double_boltzmann,
  /// y0 + A exp(-x / t); [y0, A, t].
  exponential_decay,
  /// y0 + A1 exp(-x / t1) + A2 exp(-x / t2); [y0, A1, t1, A2, t2].
  exponential_decay2,
  /// y0 + A (1 - exp(-x / t)), the rise to the plateau y0 + A; [y0, A, t].
  exponential_rise,
  /// y0 + A1 (1 - exp(-x / t1)) + A2 (1 - exp(-x / t2)); [y0, A1, t1, A2, t2].
  exponential_rise2,
  /// Vmax x / (Km + x); [Vmax, Km].
  michaelis_menten,
  /// Bmax x^h / (Kd^h + x^h), one-site binding with Hill coefficient; [Bmax, Kd, h], x > 0.
  hill_binding,
  /// y0 + A exp(-(x - xc)^2 / (2 w^2)); [y0, A, xc, w].
  gaussian,
  /// y0 + A / (1 + ((x - xc) / w)^2), w the half width at half maximum; [y0, A, xc, w].
  lorentzian,
  /// A x^b; [A, b], x > 0.
  power_law,
  /// c + (d - c) exp(-exp(b (ln x - ln e))), the Weibull dose-response of the first type;
  /// [b, c, d, e], x > 0.
  weibull1,
  /// c + (d - c) (1 - exp(-exp(b (ln x - ln e)))), of the second type; [b, c, d, e], x > 0.
  weibull2,
};

/// The model's name ("boltzmann", "double_boltzmann", ...), the one curve_model() reads.
std::string_view to_string(CurveModel model) noexcept;
/// The model of a name; throws std::invalid_argument naming the function for an unknown one.
CurveModel curve_model(std::string_view name);
/// Every model of the catalog, in declaration order.
std::span<const CurveModel> curve_models() noexcept;
/// The names of the model's parameters, in order.
std::span<const std::string_view> parameter_names(CurveModel model) noexcept;

/// Settings of a fit with any number of parameters. Every member has a usable default; the
/// per-parameter vectors are empty (the default for each parameter) or hold one value per
/// parameter.
struct CurveOptions {
  /// Start values; empty: the model's automatic start values from the data.
  std::vector<double> p0;
  /// Per-point standard deviations (empty: every point weighs 1). Same length as y, all > 0.
  std::span<const double> sigma;
  /// True: sigma is absolute, the covariance is not scaled by the reduced chi-square.
  bool absolute_sigma = false;
  /// Parameters held at their start value (as is one with lower == upper).
  std::vector<bool> fixed;
  /// Box bounds (empty: unbounded); each lower <= upper, and p0 inside.
  std::vector<double> lower;
  std::vector<double> upper;
  /// Stopping tolerances, as FitOptions.
  double ftol = 1e-14;
  double xtol = 1e-10;
  double gtol = 1e-10;
  int max_iterations = 200;
  double confidence_level = 0.95;
  NanPolicy nan_policy = NanPolicy::raise;
  bool statistics = true;
  /// True: after convergence, Gauss-Newton steps and the covariance on sums exact to
  /// double-double, so that the optimum and the covariance keep the digits of cond(J) eps rather
  /// than cond(J)^2 eps (the reference problems of NIST to 9 digits). False: the arithmetic of
  /// the sigmoid fits, bit for bit.
  bool refine = true;
};

namespace detail {
/// What a result needs of its model after the fit: values and gradients at new points, and
/// the x at a fraction of the way between the asymptotes where the model has one.
class CurveEvaluator {
 public:
  virtual ~CurveEvaluator() = default;
  /// As internal::Values(): f, and var = g' C g unless null; returns the first point not
  /// evaluated (x.size() when all were).
  virtual std::size_t values(std::span<const double> x, std::span<const double> a,
                             const double* covariance, double* f, double* var) const = 0;
  /// False for an x outside the model's domain.
  virtual bool admits(double x) const = 0;
  /// True, with the x and its gradient g (one per parameter), where the model has an inverse
  /// at L = ln(q / (1 - q)).
  virtual bool inverse(std::span<const double> a, double L, double& x, double* g) const = 0;
};
}  // namespace detail

/// The result of a fit of any model: the fields of FitResult with one entry per parameter
/// (covariance and correlation p x p, row-major), the model's name and its parameter names.
struct CurveFitResult {
  std::string model;
  std::vector<std::string> parameter_names;
  FitStatus status = FitStatus::iteration_limit;
  std::string message;

  std::vector<double> parameters;
  std::vector<double> standard_errors;
  std::vector<double> covariance;
  std::vector<double> correlation;
  std::vector<bool> fixed;
  double confidence_level = 0.95;
  std::vector<double> ci_lower;
  std::vector<double> ci_upper;

  std::size_t points = 0;
  std::size_t free_parameters = 0;
  std::size_t degrees_of_freedom = 0;
  double chi_square = 0;
  double initial_chi_square = 0;
  double reduced_chi_square = 0;
  double chi_square_pvalue = 0;
  double r_squared = 0;
  double adjusted_r_squared = 0;
  double aic = 0;
  double bic = 0;
  bool absolute_sigma = false;
  std::vector<double> residuals;

  int iterations = 0;
  int evaluations = 0;

  /// As FitResult::predict, through the fit's own pass.
  Prediction predict(std::span<const double> x, Band band = Band::confidence, double level = 0.95,
                     std::span<const double> sigma_new = {}) const;
  /// As FitResult::effective_x, for the models with asymptotes A1 and A2 (boltzmann, logistic,
  /// richards, weibull1, weibull2, hill_binding and michaelis_menten from 0 to the plateau);
  /// std::invalid_argument for another model.
  Estimate effective_x(double fraction) const;

  /// The model's evaluator (shared by copies of the result).
  std::shared_ptr<const detail::CurveEvaluator> evaluator;
};

/// The evaluator of a catalog model, as a result of fit() holds it (for a result rebuilt from
/// its fields, e.g. unpickled).
std::shared_ptr<const detail::CurveEvaluator> catalog_evaluator(CurveModel model);

/// Fits a model of the catalog to the points (x, y). Throws std::invalid_argument naming the
/// function and argument as fit() does, and for per-parameter options of another length than
/// the model's parameters; zel::numeric_error when the model cannot be evaluated at its
/// automatic start values.
CurveFitResult fit(CurveModel model, std::span<const double> x, std::span<const double> y,
                   const CurveOptions& options = {});

}  // namespace zel::fit
