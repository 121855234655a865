/*
 * Fits one catalog model to many curves in parallel. fit_many() checks the shapes and picks the
 * concrete model type, and FitManyT() then checks the options of all rows, fills the outputs with
 * NaN and "cancelled", and lets workers claim blocks of 16 rows from a shared counter. A worker
 * merges a row's settings, filters its points, fits them into its own record and copies that
 * record to the slots of that row, so workers write results without a lock. A stop flag and the
 * first exception are the other state they share. CurveManyResult::row() later cuts one row back
 * out of the flat arrays.
 */
#include "zel/fit/curve_many.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "zel/core/internal/worker_pool.hpp"
#include "zel/fit/internal/catalog_dispatch.hpp"

namespace zel::fit {

namespace {

using internal::Format;
using internal::InvalidCurve;

// Prefix of the error texts, also handed to the option check and the fit so that their messages
// name the same function.
constexpr const char* kFn = "fit_many";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The settings and held mask of row r: the checked options with the row's spans over them.
// Throws std::invalid_argument naming the row for a per-row value fit() would reject.
template <std::size_t P>
void RowSettings(const internal::CurveSettings<P>& base, const std::array<bool, P>& baseHeld,
                 const CurveRowOptions& rows, std::size_t r, const std::vector<std::string>& names,
                 internal::CurveSettings<P>& s, std::array<bool, P>& held) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The caller reuses s and held from row to row, so both start again from the base; otherwise one
  // row's bounds or held parameters would leak into the next.
  s = base;
  held = baseHeld;
  for (std::size_t k = 0; k < P; ++k) {
    if (!rows.lower.empty()) s.lower[k] = rows.lower[r * P + k];
    if (!rows.upper.empty()) s.upper[k] = rows.upper[r * P + k];
    const double lo = s.lower[k];
    const double hi = s.upper[k];
    // The test runs on the merged pair, so a row's lower bound of 2 over a common upper bound of 1
    // is rejected. NaN needs its own tests because lo > hi is false for it, and a lower bound of
    // +inf or an upper one of -inf leaves no finite value.
    if (std::isnan(lo) || std::isnan(hi) || lo > hi || lo == kInf || hi == -kInf) {
      InvalidCurve(
          Format("%s: row %zu: bounds of %s must satisfy lower <= upper, got [%.17g, "
                 "%.17g]",
                 kFn, r, names[k].c_str(), lo, hi));
    }
    // A row mask replaces the base mask rather than adding to it. Equal bounds then hold the
    // parameter whatever the mask says: with bounds [3, 3] and a mask value of 0 it is still held.
    if (!rows.fixed.empty()) held[k] = rows.fixed[r * P + k] != 0;
    held[k] = held[k] || lo == hi;
  }
  // At least one free parameter is left after this, which FitRow() relies on when it compares the
  // number of points with the number of free parameters.
  if (std::all_of(held.begin(), held.end(), [](bool h) { return h; })) {
    InvalidCurve(
        Format("%s: row %zu: fixed and equal bounds hold every parameter; none is left "
               "to fit",
               kFn, r));
  }
  // A row's start values replace the common ones as a whole; there is no mixing by parameter.
  if (!rows.p0.empty()) {
    std::array<double, P> p0;
    for (std::size_t k = 0; k < P; ++k)
      p0[k] = rows.p0[r * P + k];
    s.p0 = p0;
  }
  // Common start values are checked again here because the row's bounds may exclude them: a common
  // start of 5 fails in a row whose upper bound is 4. Without start values there is nothing to
  // check.
  if (s.p0) {
    for (std::size_t k = 0; k < P; ++k) {
      const double v = (*s.p0)[k];
      if (!std::isfinite(v) || v < s.lower[k] || v > s.upper[k]) {
        InvalidCurve(
            Format("%s: row %zu: p0[%zu] (%s) = %.17g must be finite and inside its "
                   "bounds [%.17g, %.17g]",
                   kFn, r, k, names[k].c_str(), v, s.lower[k], s.upper[k]));
      }
    }
  }
}

// One row: the usable points (NaN omitted) into the worker's buffers, the checks fit() makes
// as statuses, then the engine's fit.
template <class M>
void FitRow(const M& model, std::span<const double> x, std::span<const double> y,
            std::span<const double> sigma, const internal::CurveSettings<M::kParameters>& s,
            const std::array<bool, M::kParameters>& held, std::vector<double>& xs,
            std::vector<double>& ys, std::vector<double>& ss,
            internal::CurveRecord<M::kParameters>& rec) {
  // clear() keeps the capacity, so after the first rows a worker refills its buffers without
  // allocating.
  xs.clear();
  ys.clear();
  ss.clear();
  for (std::size_t i = 0; i < y.size(); ++i) {
    // The 1.0 only lets the point pass the tests below; ss stays empty without sigma, which is how
    // the fit learns that the points are unweighted.
    const double si = sigma.empty() ? 1.0 : sigma[i];
    // NaN must be tested first: isfinite() is false for it too, so in the other order a missing
    // point would fail the whole row instead of being skipped.
    if (std::isnan(x[i]) || std::isnan(y[i]) || std::isnan(si)) continue;
    // One unusable point ends the row with a status rather than an exception, so the other rows go
    // on. The index in the message is the position in the input row, with skipped points counted.
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(si) || !(si > 0) ||
        !internal::Admits(model, x[i])) {
      internal::MarkUnfitted(rec, FitStatus::non_finite_data,
                             Format("point %zu of %zu is infinite, has sigma <= 0 or an x "
                                    "outside the model's domain",
                                    i, y.size()));
      return;
    }
    xs.push_back(x[i]);
    ys.push_back(y[i]);
    if (!sigma.empty()) ss.push_back(si);
  }
  const auto nfree = static_cast<std::size_t>(std::count(held.begin(), held.end(), false));
  // The points must outnumber the free parameters: with four parameters and one held, three points
  // are too few and four are enough. Points that share a single x are refused however many there
  // are.
  if (xs.size() <= nfree ||
      std::all_of(xs.begin(), xs.end(), [&](double v) { return v == xs[0]; })) {
    internal::MarkUnfitted(rec, FitStatus::too_few_points,
                           Format("%zu usable points (with spread in x needed) for %zu free "
                                  "parameters",
                                  xs.size(), nfree));
    return;
  }
  internal::FitPointsWith(model, kFn, xs, ys, ss, s, held, rec);
}

// The full fields of `out` for rows x cols: sized when `full` (every row "cancelled" until it is
// fitted), emptied otherwise.
template <std::size_t P>
void AllocateFull(bool full, std::size_t rows, std::size_t cols, std::size_t p,
                  const internal::CurveSettings<P>& settings, CurveManyResult& out) {
  // These four fields are set for a compact result as well; the vectors below depend on full.
  out.full = full;
  out.cols = cols;
  out.confidence_level = settings.confidence_level;
  out.absolute_sigma = settings.absolute_sigma;
  // With n = 0 the assignments below empty the vectors, so an `out` reused after a full fit keeps
  // no old statistics. With 10 rows and p = 4, a full result gets 160 covariance values and 40
  // values for each interval end.
  const std::size_t n = full ? rows : 0;
  for (auto* v : {&out.covariance, &out.correlation})
    v->assign(n * p * p, kNaN);
  for (auto* v : {&out.ci_lower, &out.ci_upper})
    v->assign(n * p, kNaN);
  for (auto* v : {&out.initial_chi_square, &out.reduced_chi_square, &out.chi_square_pvalue,
                  &out.r_squared, &out.adjusted_r_squared, &out.aic, &out.bic})
    v->assign(n, kNaN);
  for (auto* v : {&out.points, &out.free_parameters, &out.degrees_of_freedom})
    v->assign(n, 0);
  out.iterations.assign(n, 0);
  out.evaluations.assign(n, 0);
  out.fixed.assign(n * p, 0);
  out.messages.assign(n, full ? std::string("not fitted: cancelled") : std::string());
  // Each row owns cols slots whatever number of points it uses, so its offset is r * cols and the
  // unused tail stays NaN.
  out.residuals.assign(full ? rows * cols : 0, kNaN);
}

// Row r's full fields from its record; the residuals fill the first points of the row's slot.
template <std::size_t P>
void StoreFull(const internal::CurveRecord<P>& rec, std::size_t r, std::size_t cols,
               CurveManyResult& out) {
  // Iterator to element i of a flat array; the cast is there because iterator arithmetic takes a
  // signed offset.
  const auto at = [](std::vector<double>& v, std::size_t i) {
    return v.begin() + static_cast<std::ptrdiff_t>(i);
  };
  std::copy(rec.covariance.begin(), rec.covariance.end(), at(out.covariance, r * P * P));
  std::copy(rec.correlation.begin(), rec.correlation.end(), at(out.correlation, r * P * P));
  std::copy(rec.ci_lower.begin(), rec.ci_lower.end(), at(out.ci_lower, r * P));
  std::copy(rec.ci_upper.begin(), rec.ci_upper.end(), at(out.ci_upper, r * P));
  for (std::size_t k = 0; k < P; ++k)
    out.fixed[r * P + k] = rec.fixed[k] ? 1 : 0;
  out.initial_chi_square[r] = rec.initial_chi_square;
  out.reduced_chi_square[r] = rec.reduced_chi_square;
  out.chi_square_pvalue[r] = rec.chi_square_pvalue;
  out.r_squared[r] = rec.r_squared;
  out.adjusted_r_squared[r] = rec.adjusted_r_squared;
  out.aic[r] = rec.aic;
  out.bic[r] = rec.bic;
  out.points[r] = rec.points;
  out.free_parameters[r] = rec.free_parameters;
  out.degrees_of_freedom[r] = rec.degrees_of_freedom;
  out.iterations[r] = rec.iterations;
  out.evaluations[r] = rec.evaluations;
  out.messages[r] = rec.message;
  // Limits the copy to the row's own slot, since a longer one would run into the next row, which
  // another worker may be writing. With cols = 10, row 2 starts at 20 and eight residuals fill 20
  // to 27.
  const std::size_t n = std::min(rec.residuals.size(), cols);
  std::copy(rec.residuals.begin(), rec.residuals.begin() + static_cast<std::ptrdiff_t>(n),
            at(out.residuals, r * cols));
}

// Runs all option checks on the calling thread, prepares the outputs and then shares the rows
// among the workers. out.model must already be set, because the parameter names are looked up from
// it.
template <class M>
void FitManyT(const M& model, std::span<const double> x, std::span<const double> Y,
              std::size_t rows, std::size_t cols, const CurveOptions& o, const CurveRowOptions& per,
              const ManyOptions& many, CurveManyResult& out) {
  constexpr std::size_t kP = M::kParameters;
  const auto names0 = parameter_names(out.model);
  const std::vector<std::string> names(names0.begin(), names0.end());
  // The size is either 0 or exactly rows * kP, which keeps the index r * P + k in RowSettings()
  // within the span.
  const auto perRow = [&](const char* what, std::size_t size) {
    if (size != 0 && size != rows * kP) {
      InvalidCurve(Format("%s: %s must be empty or hold rows x %zu = %zu values, got %zu", kFn,
                          what, kP, rows * kP, size));
    }
  };
  perRow("per_row.p0", per.p0.size());
  perRow("per_row.lower", per.lower.size());
  perRow("per_row.upper", per.upper.size());
  perRow("per_row.fixed", per.fixed.size());
  std::array<bool, kP> baseHeld{};
  CurveOptions base = o;
  // With a mask for the rows, the common mask is replaced by all false before the check, so it can
  // neither hold a parameter nor cause an error.
  if (!per.fixed.empty()) base.fixed.assign(kP, false);  // the rows decide
  internal::CurveSettings<kP> settings =
      internal::CheckCurveOptions<kP>(kFn, names, base, baseHeld);
  // Set for compact and full results alike; `full` decides only whether StoreFull() keeps the
  // extra fields.
  settings.statistics = true;
  // Every row's options are checked before any row is fitted.
  {
    // A dry run: the merged settings are thrown away and only the exceptions matter. A bad option
    // in the last row is thus reported before the result arrays are resized.
    internal::CurveSettings<kP> s;
    std::array<bool, kP> held;
    for (std::size_t r = 0; r < rows; ++r)
      RowSettings(settings, baseHeld, per, r, names, s, held);
  }
  out.rows = rows;
  out.parameters_per_row = kP;
  out.parameters.resize(rows * kP);
  out.standard_errors.resize(rows * kP);
  out.chi_square.resize(rows);
  // Rows start as cancelled with NaN values, so a row that no worker reaches already holds its
  // final result.
  out.status.assign(rows, FitStatus::cancelled);
  std::fill(out.parameters.begin(), out.parameters.end(), kNaN);
  std::fill(out.standard_errors.begin(), out.standard_errors.end(), kNaN);
  std::fill(out.chi_square.begin(), out.chi_square.end(), kNaN);
  AllocateFull(per.full, rows, cols, kP, settings, out);

  // hardware_concurrency() may return 0 when the count is unknown; max() turns that into one
  // thread.
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned asked = many.threads != 0 ? many.threads : cores;
  constexpr std::size_t kBlock = 16;
  // Rounds up: 33 rows make (33 + 15) / 16 = 3 blocks, so at most 3 threads run even if 8 are
  // asked for. Zero rows make zero blocks, and the lower limit of 1 then keeps threads - 1 below
  // from wrapping around.
  const std::size_t blocks = (rows + kBlock - 1) / kBlock;
  const auto threads =
      static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(asked, blocks)));
  // next is the first row not yet claimed and done the number of rows finished; both are shared by
  // the workers.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false};
  // The first exception caught in a worker, written under the mutex and read after RunOnWorkers()
  // has returned.
  std::exception_ptr failure;
  std::mutex failureMutex;
  // The loop run by each worker. caller is true for just one of them, the one that reports
  // progress, so the callback is not entered by two threads at once.
  const auto work = [&](bool caller) {
    try {
      // Buffers, record and settings belong to one worker and are reused for its rows, so they
      // need no lock.
      std::vector<double> xs, ys, ss;
      xs.reserve(cols);
      ys.reserve(cols);
      internal::CurveRecord<kP> rec;
      internal::CurveSettings<kP> s;
      std::array<bool, kP> held;
      while (!stop.load(std::memory_order_relaxed)) {
        // Cancellation is looked at between blocks. A claimed block is run to its end unless
        // something throws, so cancelling leaves no half-stored row.
        if (many.cancel != nullptr && many.cancel->load(std::memory_order_relaxed)) break;
        // fetch_add() gives each worker a different start, so no row is fitted twice. The counter
        // may pass rows, as a worker learns that the work has run out by claiming a start beyond
        // the end.
        const std::size_t begin = next.fetch_add(kBlock);
        if (begin >= rows) break;
        const std::size_t end = std::min(rows, begin + kBlock);
        for (std::size_t r = begin; r < end; ++r) {
          // Merged again instead of being kept from the dry run, which saves storing settings for
          // all rows.
          RowSettings(settings, baseHeld, per, r, names, s, held);
          // A span of cols values is shared by the rows; otherwise the row takes its own part. For
          // a single row the two sizes agree and so do the results.
          const auto xr = x.size() == cols ? x : x.subspan(r * cols, cols);
          std::span<const double> sr;
          if (!o.sigma.empty())
            sr = o.sigma.size() == cols ? o.sigma : o.sigma.subspan(r * cols, cols);
          FitRow(model, xr, Y.subspan(r * cols, cols), sr, s, held, xs, ys, ss, rec);
          out.status[r] = rec.status;
          // Stored before the status test below, so that a row without a fit still gets its
          // message.
          if (out.full) StoreFull(rec, r, cols, out);
          // These rows have no fitted values, so their parameters, standard errors and chi-square
          // keep the NaN set at the start.
          if (rec.status == FitStatus::invalid_start || rec.status == FitStatus::non_finite_data ||
              rec.status == FitStatus::too_few_points)
            continue;
          std::copy(rec.parameters.begin(), rec.parameters.end(),
                    out.parameters.begin() + static_cast<std::ptrdiff_t>(r * kP));
          std::copy(rec.standard_errors.begin(), rec.standard_errors.end(),
                    out.standard_errors.begin() + static_cast<std::ptrdiff_t>(r * kP));
          out.chi_square[r] = rec.chi_square;
        }
        // fetch_add() returns the old count, so the block is added once more: 32 rows done and a
        // block of 16 report 48. Rows that ended with a failure status count as finished.
        const std::size_t finished = done.fetch_add(end - begin) + (end - begin);
        // A false return from the callback stops the claiming of new blocks; the other workers
        // still complete the ones they hold.
        if (caller && many.progress && !many.progress(finished, rows)) stop = true;
      }
    } catch (...) {
      // Later exceptions are dropped in favour of the first, and stop makes the remaining workers
      // quit after their current block.
      const std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  // The worker that reports progress is one of `threads`, hence one fewer plain worker is
  // requested.
  zel::detail::RunOnWorkers(
      threads - 1, [&] { work(false); }, [&] { work(true); });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void fit_many(CurveModel model, std::span<const double> x, std::span<const double> Y,
              std::size_t rows, std::size_t cols, const CurveOptions& options,
              const CurveRowOptions& per_row, const ManyOptions& many, CurveManyResult& out) {
  // The names are empty exactly when the catalog lacks the model, for instance after a cast from
  // an integer.
  if (parameter_names(model).empty()) {
    InvalidCurve(
        Format("%s: model must be one of the catalog's, got %d", kFn, static_cast<int>(model)));
  }
  if (cols == 0 && rows != 0)
    InvalidCurve(Format("%s: cols must be at least 1, got 0 for %zu rows", kFn, rows));
  // Tested by division before the product is formed, since a wrapped total could match a short Y
  // and let the row offsets run past its end. cols != 0 protects the division.
  if (cols != 0 && rows > std::numeric_limits<std::size_t>::max() / cols)
    InvalidCurve(Format("%s: rows x cols overflows (%zu x %zu)", kFn, rows, cols));
  const std::size_t total = rows * cols;
  if (Y.size() != total)
    InvalidCurve(Format("%s: Y must hold rows x cols = %zu values, got %zu", kFn, total, Y.size()));
  if (x.size() != cols && x.size() != total) {
    InvalidCurve(Format("%s: x must hold cols = %zu or rows x cols = %zu values, got %zu", kFn,
                        cols, total, x.size()));
  }
  if (!options.sigma.empty() && options.sigma.size() != cols && options.sigma.size() != total) {
    InvalidCurve(
        Format("%s: sigma must be empty or hold cols = %zu or rows x cols = %zu "
               "values, got %zu",
               kFn, cols, total, options.sigma.size()));
  }
  // Must come before the dispatch, because FitManyT() reads the parameter names through out.model.
  out.model = model;
  internal::WithCurveModel(
      model, [&](const auto& m) { FitManyT(m, x, Y, rows, cols, options, per_row, many, out); });
}

CurveFitResult CurveManyResult::row(std::size_t r) const {
  if (r >= rows)
    throw std::out_of_range(Format("CurveManyResult::row: row %zu of %zu rows", r, rows));
  // The arrays sliced below are empty in a compact result, so this test has to come before any of
  // them is read.
  if (!full) {
    InvalidCurve(
        Format("CurveManyResult::row: the result is compact (fitted without per_row.full)"));
  }
  const std::size_t p = parameters_per_row;
  const auto slice = [](const std::vector<double>& v, std::size_t from, std::size_t n) {
    const auto b = v.begin() + static_cast<std::ptrdiff_t>(from);
    return std::vector<double>(b, b + static_cast<std::ptrdiff_t>(n));
  };
  CurveFitResult c;
  c.model = std::string(to_string(model));
  const auto names = parameter_names(model);
  c.parameter_names.assign(names.begin(), names.end());
  c.status = status[r];
  c.message = messages[r];
  c.parameters = slice(parameters, r * p, p);
  c.standard_errors = slice(standard_errors, r * p, p);
  c.covariance = slice(covariance, r * p * p, p * p);
  c.correlation = slice(correlation, r * p * p, p * p);
  for (std::size_t k = 0; k < p; ++k)
    c.fixed.push_back(fixed[r * p + k] != 0);
  c.confidence_level = confidence_level;
  c.ci_lower = slice(ci_lower, r * p, p);
  c.ci_upper = slice(ci_upper, r * p, p);
  c.points = points[r];
  c.free_parameters = free_parameters[r];
  c.degrees_of_freedom = degrees_of_freedom[r];
  c.chi_square = chi_square[r];
  c.initial_chi_square = initial_chi_square[r];
  c.reduced_chi_square = reduced_chi_square[r];
  c.chi_square_pvalue = chi_square_pvalue[r];
  c.r_squared = r_squared[r];
  c.adjusted_r_squared = adjusted_r_squared[r];
  c.aic = aic[r];
  c.bic = bic[r];
  c.absolute_sigma = absolute_sigma;
  // Rows with one of these four statuses get an empty residual vector instead of the NaN fill of
  // their slot.
  const bool fitted = status[r] != FitStatus::invalid_start &&
                      status[r] != FitStatus::non_finite_data &&
                      status[r] != FitStatus::too_few_points && status[r] != FitStatus::cancelled;
  // Cuts off the unused tail: a row of 10 columns with two NaN points has points = 8 and returns
  // eight residuals.
  if (fitted) c.residuals = slice(residuals, r * cols, std::min(points[r], cols));
  c.iterations = iterations[r];
  c.evaluations = evaluations[r];
  // Made anew from the model, as the result arrays hold no evaluator. Rows without a fit get one
  // too; predict() and effective_x() turn those away by their NaN parameters.
  c.evaluator = catalog_evaluator(model);
  return c;
}

CurveManyResult fit_many(CurveModel model, std::span<const double> x, std::span<const double> Y,
                         std::size_t rows, std::size_t cols, const CurveOptions& options,
                         const CurveRowOptions& per_row, const ManyOptions& many) {
  CurveManyResult out;
  fit_many(model, x, Y, rows, cols, options, per_row, many, out);
  return out;
}

}  // namespace zel::fit
