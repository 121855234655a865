#pragma once
/// Sigmoid curve fits of the modern layer: Levenberg-Marquardt over the Boltzmann or logistic
/// model with weights, fixed parameters and box bounds, a scale-invariant stopping rule, and the
/// statistics of the fit (covariance, confidence intervals, goodness of fit, bands, ECx).

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel::fit {

/// The model fitted. Both have four parameters [A1, A2, X0, w]; A1 is the asymptote at low x
/// and A2 the one at high x (for a logistic slope p > 0).
enum class Model {
  /// y = A1 + (A2 - A1) / (1 + exp(-(x - X0) / dx)), parameters [A1, A2, X0, dx].
  boltzmann,
  /// y = A2 + (A1 - A2) / (1 + (x / X0)^p), parameters [A1, A2, X0, p]; needs x > 0, X0 > 0.
  logistic,
};

/// Number of parameters of either model.
inline constexpr std::size_t kSigmoidParameters = 4;

/// Why a fit stopped.
enum class FitStatus {
  converged_chi_square,  ///< relative chi-square decrease, actual and predicted, <= ftol
  converged_step,        ///< relative step ||D d|| <= xtol ||D a||
  converged_gradient,    ///< largest cosine between residuals and a Jacobian column <= gtol
  converged_exact,       ///< chi-square reached 0: the model passes through every point
  iteration_limit,       ///< max_iterations trial steps without convergence
  stalled,               ///< no step lowers chi-square any more (damping exhausted)
  singular_curvature,    ///< the curvature at the result is singular: no covariance (the
                         ///< message says why the iteration stopped)
  non_finite_data,       ///< x, y or sigma holds a non-finite value or a sigma <= 0 (fit_many)
  too_few_points,        ///< fewer points than free parameters + 1 (fit_many)
  invalid_start,         ///< the model cannot be evaluated at the start values (fit_many)
  cancelled,             ///< fit_many was cancelled before this row was fitted
};

/// True for the four converged statuses.
bool converged(FitStatus status) noexcept;

/// A short English name of the status ("converged (relative chi-square change)", ...).
const char* to_string(FitStatus status) noexcept;

/// What to do with NaN in x, y or sigma.
enum class NanPolicy {
  raise,  ///< any non-finite value is an invalid argument
  omit,   ///< points with NaN in x, y or sigma are left out; infinities stay invalid
};

/// Settings of a sigmoid fit. Every member has a usable default.
struct FitOptions {
  /// Start values; absent: the library's automatic start values from the data.
  std::optional<std::array<double, kSigmoidParameters>> p0;
  /// Per-point standard deviations (empty: every point weighs 1). Same length as y, all > 0.
  std::span<const double> sigma;
  /// True: sigma is absolute, the covariance is not scaled by the reduced chi-square.
  bool absolute_sigma = false;
  /// Parameters held at their start value.
  std::array<bool, kSigmoidParameters> fixed{};
  /// Box bounds; each lower <= upper, and the start values inside. A parameter with
  /// lower == upper is held at that value exactly as a fixed one.
  std::array<double, kSigmoidParameters> lower{
      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  std::array<double, kSigmoidParameters> upper{
      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  /// Stopping tolerances (all relative, so invariant under scaling of x, y and sigma).
  double ftol = 1e-14;
  double xtol = 1e-10;
  double gtol = 1e-10;
  /// Largest number of trial steps.
  int max_iterations = 200;
  /// Level of the parameter confidence intervals, in (0, 1).
  double confidence_level = 0.95;
  NanPolicy nan_policy = NanPolicy::raise;
  /// False: parameters, chi-square, counts and status only; the statistics fields stay 0 and
  /// residuals empty (for callers who want the fit alone, fast).
  bool statistics = true;
};

/// A value with its delta-method standard error.
struct Estimate {
  double value = 0;
  double standard_error = 0;
};

/// Values of the fitted curve at some x, with the lower and upper ends of a band.
struct Prediction {
  std::vector<double> y;
  std::vector<double> lower;
  std::vector<double> upper;
};

/// Band of predict().
enum class Band {
  confidence,  ///< uncertainty of the fitted curve
  prediction,  ///< uncertainty of a new observation
};

/// The result of a sigmoid fit. Matrices are 4 x 4, row-major, in parameter order; fixed
/// parameters have zero rows and columns in covariance and correlation and a standard error of
/// 0. Where the covariance cannot be given (status singular_curvature) its free entries, the
/// standard errors and the interval ends are +inf. Rows of fit_many that were not fitted
/// (non_finite_data, too_few_points, invalid_start, cancelled) hold NaN parameters.
struct FitResult {
  Model model = Model::boltzmann;
  FitStatus status = FitStatus::iteration_limit;
  std::string message;  ///< status in words, with the figures that decided it

  std::array<double, kSigmoidParameters> parameters{};
  std::array<double, kSigmoidParameters> standard_errors{};
  std::array<double, kSigmoidParameters * kSigmoidParameters> covariance{};
  std::array<double, kSigmoidParameters * kSigmoidParameters> correlation{};
  std::array<bool, kSigmoidParameters> fixed{};
  double confidence_level = 0.95;
  std::array<double, kSigmoidParameters> ci_lower{};  ///< parameter - t * se
  std::array<double, kSigmoidParameters> ci_upper{};  ///< parameter + t * se

  std::size_t points = 0;              ///< n, points used
  std::size_t free_parameters = 0;     ///< p
  std::size_t degrees_of_freedom = 0;  ///< n - p
  double chi_square = 0;               ///< sum ((y - f) / sigma)^2, sigma = 1 when absent
  double initial_chi_square = 0;       ///< chi-square at the start values
  double reduced_chi_square = 0;       ///< chi_square / (n - p)
  double chi_square_pvalue = 0;   ///< P(chi2(n - p) >= chi_square): meaningful for absolute sigma
  double r_squared = 0;           ///< 1 - chi_square / weighted total sum of squares about the mean
  double adjusted_r_squared = 0;  ///< 1 - (1 - R^2) (n - 1) / (n - p)
  double aic = 0;                 ///< n ln(chi_square / n) + 2 p
  double bic = 0;                 ///< n ln(chi_square / n) + p ln n
  bool absolute_sigma = false;
  std::vector<double> residuals;  ///< y - f(x), unweighted, for the points used, in input order

  int iterations = 0;   ///< trial steps taken
  int evaluations = 0;  ///< passes of the model over the data

  /// The model at parameters for each x, with the confidence or prediction band at the given
  /// level by the delta method: y +- t(level, n - p) sqrt(g' C g [+ s^2]), g = df/da at x and
  /// s^2 the variance of a new observation (reduced chi-square times sigma_new^2, or sigma_new^2
  /// for absolute sigma; sigma_new = 1 when absent). sigma_new: empty or one per x.
  /// Throws std::invalid_argument for a level outside (0, 1), a non-finite x, a sigma_new of
  /// another length or not > 0, or a logistic x <= 0; zel::numeric_error when the model
  /// overflows at an x or the fit has no usable parameters.
  Prediction predict(std::span<const double> x, Band band = Band::confidence, double level = 0.95,
                     std::span<const double> sigma_new = {}) const;

  /// The x at which the curve reaches A1 + fraction (A2 - A1), fraction in (0, 1) (0.5 gives
  /// EC50), with its delta-method standard error. Throws std::invalid_argument for a fraction
  /// outside (0, 1), zel::numeric_error when the fit has no usable parameters or the x is not
  /// finite.
  Estimate effective_x(double fraction) const;
};

/// Fits `model` to the points (x[i], y[i]). Throws std::invalid_argument naming the function
/// and argument: x and y (and a non-empty sigma) of different lengths; fewer points than free
/// parameters + 1; non-finite data (NaN allowed with NanPolicy::omit); sigma <= 0; logistic
/// x <= 0; p0 not finite, outside the bounds, or where the model cannot be evaluated; bounds
/// with lower > upper or NaN; no free parameter; tolerances < 0 or NaN; max_iterations < 1; a
/// confidence level outside (0, 1). Numeric trouble during the fit is reported in the status.
FitResult fit(Model model, std::span<const double> x, std::span<const double> y,
              const FitOptions& options = {});

/// fit(Model::boltzmann, ...).
FitResult fit_boltzmann(std::span<const double> x, std::span<const double> y,
                        const FitOptions& options = {});

/// fit(Model::logistic, ...).
FitResult fit_logistic(std::span<const double> x, std::span<const double> y,
                       const FitOptions& options = {});

}  // namespace zel::fit
