#pragma once
/// Fits of a catalog model to many curves at once, on every core: compact (for each row the
/// parameters, their standard errors, chi-square and the status, 2p + 1 doubles and a status a
/// row) or with every row's full statistics, with per-row start values, bounds and held
/// parameters.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zel/fit/curve_models.hpp"
#include "zel/fit/fit_many.hpp"

namespace zel::fit {

/// Per-row settings of fit_many() on a catalog model: each span empty (the CurveOptions value
/// for every row) or rows x p values, row-major, p the model's parameter count.
struct CurveRowOptions {
  std::span<const double> p0;           ///< start values of each row
  std::span<const double> lower;        ///< lower bounds of each row
  std::span<const double> upper;        ///< upper bounds of each row
  std::span<const std::uint8_t> fixed;  ///< nonzero: the parameter is held in that row
  /// True: every row's statistics as well (CurveManyResult::full), as fit() gives them.
  bool full = false;
};

/// The compact results of fit_many() on a catalog model: row r's parameters and standard
/// errors at [p r, p r + p) of parameters() and standard_errors(), its chi-square and status.
/// A row not fitted (non_finite_data, too_few_points, invalid_start, cancelled) holds NaN.
struct CurveManyResult {
  CurveModel model = CurveModel::boltzmann;
  std::size_t rows = 0;
  std::size_t parameters_per_row = 0;
  std::vector<double> parameters;
  std::vector<double> standard_errors;
  std::vector<double> chi_square;
  std::vector<FitStatus> status;

  /// Filled only by a fit with CurveRowOptions::full (else empty): row r's covariance and
  /// correlation at [p p r, p p (r + 1)), its intervals and held mask at [p r, p r + p), its
  /// residuals (y - f for the points used, in input order) at [cols r, cols r + points[r]), and
  /// one value of each scalar field.
  bool full = false;
  std::size_t cols = 0;
  double confidence_level = 0.95;
  bool absolute_sigma = false;
  std::vector<double> covariance, correlation, ci_lower, ci_upper;
  std::vector<double> initial_chi_square, reduced_chi_square, chi_square_pvalue;
  std::vector<double> r_squared, adjusted_r_squared, aic, bic;
  std::vector<std::size_t> points, free_parameters, degrees_of_freedom;
  std::vector<int> iterations, evaluations;
  std::vector<std::uint8_t> fixed;
  std::vector<std::string> messages;
  std::vector<double> residuals;

  /// Row r as the CurveFitResult fit() gives for it (with the model's evaluator). Throws
  /// std::out_of_range for r >= rows and std::invalid_argument for a compact result.
  CurveFitResult row(std::size_t r) const;
};

/// Fits `model` to each row of the row-major rows x cols block Y as fit() does with
/// NanPolicy::omit (a NaN marks a missing point), row r with the options and its row of `per_row`,
/// on the library's threads (ManyOptions as for the sigmoid fit_many). Row r gives the
/// parameters, standard errors and chi-square of fit(model, x_r, y_r, options_r) bit for bit,
/// whatever the number of threads; a row that cannot be fitted gets a status instead of an
/// exception. x: cols values or rows x cols; options.sigma: empty, cols or rows x cols. Throws
/// std::invalid_argument (naming fit_many, and the row for a per-row option) for shapes and
/// options fit() would reject whatever the data, before any row is fitted.
CurveManyResult fit_many(CurveModel model, std::span<const double> x, std::span<const double> Y,
                         std::size_t rows, std::size_t cols, const CurveOptions& options = {},
                         const CurveRowOptions& per_row = {}, const ManyOptions& many = {});

/// The same into `out`, whose vectors are resized (their storage is reused for the same shape).
void fit_many(CurveModel model, std::span<const double> x, std::span<const double> Y,
              std::size_t rows, std::size_t cols, const CurveOptions& options,
              const CurveRowOptions& per_row, const ManyOptions& many, CurveManyResult& out);

}  // namespace zel::fit
