#pragma once
/// Sigmoid fits of many curves at once, on every core.

#include <atomic>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "zel/fit/sigmoid_fit.hpp"

namespace zel::fit {

/// Settings of fit_many() beyond those of one fit.
struct ManyOptions {
  /// Worker threads; 0 means std::thread::hardware_concurrency(). Never more than the rows.
  unsigned threads = 0;
  /// Called on the calling thread after each block of rows it fitted, and once at the end, with
  /// the number of rows finished and the total; returning false cancels the rows not started.
  std::function<bool(std::size_t done, std::size_t total)> progress;
  /// Set to true from any thread to cancel the rows not started.
  const std::atomic<bool>* cancel = nullptr;
};

/// Fits `model` to each row of the row-major rows x cols block Y. x holds cols values (one x for
/// every row) or rows * cols (one x per row); options.sigma is empty, cols or rows * cols
/// values in the same way. A NaN in x, y or sigma marks a missing point, left out of that row's
/// fit. Row r gives the same bits as fit(model, x_r, y_r, options) with NanPolicy::omit, whatever
/// the number of threads. A row that cannot be fitted gets a status instead of an exception:
/// non_finite_data (an infinity, sigma <= 0, logistic x <= 0), too_few_points (no more points
/// than free parameters, or x without spread), invalid_start, or cancelled.
///
/// Throws std::invalid_argument (naming fit_many) for sizes that do not match rows x cols or that
/// overflow, and for options fit() rejects whatever the data; std::bad_alloc and the
/// progress callback's exceptions pass through (no result is returned then).
std::vector<FitResult> fit_many(Model model, std::span<const double> x, std::span<const double> Y,
                                std::size_t rows, std::size_t cols, const FitOptions& options = {},
                                const ManyOptions& many = {});

}  // namespace zel::fit
