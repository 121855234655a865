#include "zel/fit/fit_many.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "zel/core/internal/forced_unwind.hpp"
#include "zel/core/internal/worker_pool.hpp"
#include "zel/fit/internal/sigmoid_core.hpp"

// Threads: threads of the library's own, kept between calls (zel::detail::RunOnWorkers), with an
// atomic counter handing out blocks of rows. Each task (one curve) is coarse and independent, so
// a work-stealing runtime buys nothing here; plain threads need no further dependency, give the
// caller an exact thread count, and do not compete with an application's own OpenMP or TBB
// pool. Every row is fitted by the same code on its own buffers, so the bits do not depend on
// which thread takes it.

namespace zel::fit {

namespace detail {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

// Aligned to the huge page size and advised to use huge pages (advice only: the memory is an
// ordinary allocation, and nothing outside it is touched). Huge pages make the first touch of
// the rows by the workers and the release of the arrays many times cheaper than 4 KiB pages.
void* AllocateLarge(std::size_t bytes) {
  void* p = ::operator new (bytes, std::align_val_t{kHugePage});
#ifdef __linux__
  (void)madvise(p, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
  return p;
}

void FreeLarge(void* p, std::size_t bytes) noexcept {
  (void)bytes;
  ::operator delete (p, std::align_val_t{kHugePage});
}

}  // namespace detail

// Fills a FitManyResult: Allocate sizes every field (uninitialised, so that the workers touch
// their rows first), Store writes one row and appends its message to the text of its block,
// which Commit moves into place. The rows of a block are stored in order by the one worker that
// took the block, on a text of its own (no two threads write near each other's).
struct FitManyResultAccess {
  static void Allocate(FitManyResult& m, Model model, std::size_t rows, std::size_t cols,
                       std::size_t block, const FitOptions& options) {
    m.rows_ = rows;
    m.cols_ = cols;
    m.block_ = block;
    m.model_ = model;
    m.fixed_ = internal::HeldParameters(options);
    m.confidence_level_ = options.confidence_level;
    m.absolute_sigma_ = options.absolute_sigma;
    m.reals_.resize(FitManyResult::kReals * rows);
    m.counts_.resize(FitManyResult::kCounts * rows);
    m.iterations_.resize(2 * rows);
    m.status_.resize(rows);
    if (options.statistics) {
      m.residuals_.resize(rows * cols);
    } else {
      m.residuals_.clear();
    }
    m.message_end_.resize(rows);
    m.messages_.resize((rows + block - 1) / block);
  }

  static void Store(FitManyResult& m, std::size_t r, const FitResult& f, std::string& text) {
    const std::size_t n = m.rows_;
    double* reals = m.reals_.data();
    const auto put = [&](std::size_t offset, std::span<const double> values) {
      std::memcpy(reals + offset * n + values.size() * r, values.data(),
                  values.size() * sizeof(double));
    };
    put(FitManyResult::kParameters, f.parameters);
    put(FitManyResult::kStandardErrors, f.standard_errors);
    put(FitManyResult::kCovariance, f.covariance);
    put(FitManyResult::kCorrelation, f.correlation);
    put(FitManyResult::kCiLower, f.ci_lower);
    put(FitManyResult::kCiUpper, f.ci_upper);
    const double scalars[] = {f.chi_square,
                              f.initial_chi_square,
                              f.reduced_chi_square,
                              f.chi_square_pvalue,
                              f.r_squared,
                              f.adjusted_r_squared,
                              f.aic,
                              f.bic};
    for (std::size_t k = 0; k < std::size(scalars); ++k)
      reals[(FitManyResult::kChiSquare + k) * n + r] = scalars[k];
    std::size_t* counts = m.counts_.data();
    counts[FitManyResult::kPoints * n + r] = f.points;
    counts[FitManyResult::kFree * n + r] = f.free_parameters;
    counts[FitManyResult::kDof * n + r] = f.degrees_of_freedom;
    // At most cols residuals: one per point used.
    const std::size_t kept = std::min(f.residuals.size(), m.residuals_.empty() ? 0 : m.cols_);
    counts[FitManyResult::kResidualCount * n + r] = kept;
    if (kept != 0) {
      std::memcpy(m.residuals_.data() + r * m.cols_, f.residuals.data(), kept * sizeof(double));
    }
    m.iterations_[r] = f.iterations;
    m.iterations_[n + r] = f.evaluations;
    m.status_[r] = f.status;
    text += f.message;
    m.message_end_[r] = static_cast<std::uint32_t>(text.size());
  }

  // The block of row r is stored: its text goes into place, and the worker's text starts empty
  // again.
  static void Commit(FitManyResult& m, std::size_t r, std::string& text) {
    m.messages_[r / m.block_] = std::move(text);
    text = std::string();
  }
};

namespace {

using internal::Format;

// Rows taken per counter increment: enough blocks per thread to balance the load, few enough
// that the counter is not a point of contention.
std::size_t BlockRows(std::size_t rows, unsigned threads) {
  return std::clamp<std::size_t>(rows / (std::size_t{threads} * 64), 8, 256);
}

// One row into f: the usable points (compacted into the worker's buffers when some are
// missing), then the shared fit.
void FitRow(Model model, std::span<const double> x, std::span<const double> y,
            std::span<const double> sigma, const FitOptions& options, std::vector<double>& xs,
            std::vector<double>& ys, std::vector<double>& ss, FitResult& f) {
  std::size_t missing = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const int kind = internal::PointKind(model, x[i], y[i], sigma.empty() ? nullptr : &sigma[i]);
    if (kind == 1) {
      ++missing;
    } else if (kind == 2) {
      f = internal::Unfitted(
          model, FitStatus::non_finite_data, options,
          Format("point %zu of %zu is infinite, has sigma <= 0 or a logistic x <= 0", i, y.size()));
      return;
    }
  }
  if (missing != 0) {
    internal::KeepUsable(model, x, y, sigma, xs, ys, ss);
    x = xs;
    y = ys;
    sigma = ss;
  }
  const std::size_t nfree = internal::FreeCount(options);
  if (x.size() <= nfree) {
    f = internal::Unfitted(model, FitStatus::too_few_points, options,
                           Format("%zu usable points for %zu free parameters", x.size(), nfree));
    return;
  }
  if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; })) {
    f = internal::Unfitted(model, FitStatus::too_few_points, options,
                           Format("x has no spread over the %zu usable points", x.size()));
    return;
  }
  internal::FitPoints(model, x, y, sigma, options, f);
}

// Throws std::invalid_argument unless Y holds rows x cols values (the product not overflowing),
// x holds cols values (shared by every row) or rows x cols, and sigma is empty or likewise.
void CheckShapes(std::span<const double> x, std::span<const double> Y,
                 std::span<const double> sigma, std::size_t rows, std::size_t cols) {
  if (cols == 0 && rows != 0) {
    throw std::invalid_argument(Format(
        "fit_many: cols must be at least 1 (a curve needs points), got 0 for %zu rows", rows));
  }
  if (cols != 0 && rows > std::numeric_limits<std::size_t>::max() / cols) {
    throw std::invalid_argument(Format("fit_many: rows x cols overflows (%zu x %zu)", rows, cols));
  }
  const std::size_t total = rows * cols;
  if (Y.size() != total) {
    throw std::invalid_argument(
        Format("fit_many: Y must hold rows x cols = %zu values, got %zu", total, Y.size()));
  }
  if (x.size() != cols && x.size() != total) {
    throw std::invalid_argument(
        Format("fit_many: x must hold cols = %zu or rows x cols = %zu values, "
               "got %zu",
               cols, total, x.size()));
  }
  if (!sigma.empty() && sigma.size() != cols && sigma.size() != total) {
    throw std::invalid_argument(
        Format("fit_many: sigma must be empty or hold cols = %zu or rows x "
               "cols = %zu values, got %zu",
               cols, total, sigma.size()));
  }
}

// What the workers share: the inputs, the results (one per row, each written only by the worker
// that takes its block), the counter handing out blocks and the count of rows finished, a flag
// per block set once it is stored, the stop flag, and the first exception a worker caught. A
// block once taken is finished, unless the process was forked meanwhile: a child has the caller
// alone, and the blocks its vanished helpers held are not stored there. No lock: a forked child
// inherits none held.
struct Shared {
  struct alignas(64) Counter {
    std::atomic<std::size_t> value{0};
  };
  Shared(Model model_, std::span<const double> x_, std::span<const double> Y_,
         std::span<const double> sigma_, std::size_t rows_, std::size_t cols_, std::size_t block_,
         const FitOptions& rowOptions_, const ManyOptions& many_, FitManyResult& results_)
      : model(model_),
        x(x_),
        Y(Y_),
        sigma(sigma_),
        rows(rows_),
        cols(cols_),
        block(block_),
        rowOptions(rowOptions_),
        many(many_),
        results(results_),
        stored(new std::atomic<bool>[(rows_ + block_ - 1) / block_]()) {}

  Model model;
  std::span<const double> x;
  std::span<const double> Y;
  std::span<const double> sigma;
  std::size_t rows;
  std::size_t cols;
  std::size_t block;
  const FitOptions& rowOptions;
  const ManyOptions& many;
  FitManyResult& results;
  Counter next;
  Counter done;
  std::unique_ptr<std::atomic<bool>[]> stored;  // value-initialised: false
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;  // written by the worker that set failed
};

// The rows of the block starting at `begin` on the worker's buffers, stored and committed.
void FitBlock(Shared& s, std::size_t begin, std::vector<double>& xs, std::vector<double>& ys,
              std::vector<double>& ss, FitResult& f, std::string& text) {
  const std::size_t cols = s.cols;
  const std::size_t end = std::min(s.rows, begin + s.block);
  for (std::size_t r = begin; r < end; ++r) {
    const auto xr = s.x.size() == cols ? s.x : s.x.subspan(r * cols, cols);
    const auto yr = s.Y.subspan(r * cols, cols);
    std::span<const double> sr;
    if (!s.sigma.empty()) sr = s.sigma.size() == cols ? s.sigma : s.sigma.subspan(r * cols, cols);
    FitRow(s.model, xr, yr, sr, s.rowOptions, xs, ys, ss, f);
    FitManyResultAccess::Store(s.results, r, f, text);
  }
  FitManyResultAccess::Commit(s.results, begin, text);
  s.stored[begin / s.block].store(true, std::memory_order_release);
}

// One worker: takes blocks of rows until none is left or the run is stopped or cancelled, and
// fits each row on its own buffers (x and sigma are shared by the rows when they hold cols
// values). The caller's worker reports progress after each block; false from the callback stops
// the run. An exception stops the run and the first one is kept for the caller; the thread's own
// end (pthread_exit or pthread_cancel, say in the callback) stops the run and passes on.
void Work(Shared& s, bool caller) {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> ss;
  std::string text;
  FitResult f;
  const std::size_t cols = s.cols;
  bool ending = false;
  try {
    zel::detail::on_thread_end(
        [&] {
          xs.reserve(cols);
          ys.reserve(cols);
          ss.reserve(s.sigma.empty() ? 0 : cols);
          while (!s.stop.load(std::memory_order_relaxed)) {
            if (s.many.cancel != nullptr && s.many.cancel->load(std::memory_order_relaxed)) {
              s.stop = true;
              break;
            }
            const std::size_t begin = s.next.value.fetch_add(s.block);
            if (begin >= s.rows) break;
            FitBlock(s, begin, xs, ys, ss, f, text);
            const std::size_t rows = std::min(s.rows, begin + s.block) - begin;
            const std::size_t finished = s.done.value.fetch_add(rows) + rows;
            if (caller && s.many.progress && !s.many.progress(finished, s.rows)) s.stop = true;
          }
        },
        [&] { ending = true; });
  } catch (...) {
    s.stop = true;
    if (ending) throw;  // the thread's end passes on
    if (!s.failed.exchange(true)) s.failure = std::current_exception();
  }
}

// The blocks taken but not stored, fitted on this thread: none, unless this is a child forked
// during the run (from the progress callback, say), which has the caller's worker alone.
void FinishAbandonedBlocks(Shared& s) {
  const std::size_t taken = std::min(s.rows, s.next.value.load());
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> ss;
  std::string text;
  FitResult f;
  for (std::size_t begin = 0; begin < taken; begin += s.block) {
    if (!s.stored[begin / s.block].load(std::memory_order_acquire))
      FitBlock(s, begin, xs, ys, ss, f, text);
  }
}

// Runs threads - 1 workers on the kept worker threads and one on the caller's, and waits for
// them (fewer workers when the system starts no more threads); then rethrows a worker's
// exception.
void RunWorkers(Shared& s, unsigned threads) {
  zel::detail::RunOnWorkers(
      threads - 1, [&s] { Work(s, false); }, [&s] { Work(s, true); });
  if (s.failure) std::rethrow_exception(s.failure);
  FinishAbandonedBlocks(s);
}

}  // namespace

void FitManyResult::CheckRow(std::size_t r) const {
  if (r >= rows_) {
    throw std::out_of_range(Format("FitManyResult: row %zu of %zu", r, rows_));
  }
}

std::span<const double> FitManyResult::residuals(std::size_t r) const {
  CheckRow(r);
  const std::size_t kept = counts_[kResidualCount * rows_ + r];
  return {residuals_.data() + (kept == 0 ? 0 : r * cols_), kept};
}

std::string_view FitManyResult::message(std::size_t r) const {
  CheckRow(r);
  const std::size_t begin = r % block_ == 0 ? 0 : message_end_[r - 1];
  return std::string_view(messages_[r / block_]).substr(begin, message_end_[r] - begin);
}

FitManyResult::Storage FitManyResult::storage() const noexcept {
  return {rows_,  cols_,   block_,      model_,  fixed_,     confidence_level_, absolute_sigma_,
          reals_, counts_, iterations_, status_, residuals_, message_end_,      messages_};
}

FitManyResult FitManyResult::from_storage(const Storage& s) {
  const auto fail = [](const char* what) {
    throw std::invalid_argument(std::string("FitManyResult::from_storage: ") + what);
  };
  const std::size_t n = s.rows;
  const std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (s.block == 0) fail("block must be at least 1");
  if (n > kMax / kReals) fail("rows is too large");
  if (s.reals.size() != kReals * n || s.counts.size() != kCounts * n ||
      s.iterations.size() != 2 * n || s.status.size() != n || s.message_end.size() != n)
    fail("the arrays do not hold rows entries per field");
  if (!s.residuals.empty() &&
      (s.cols == 0 || n > kMax / s.cols || s.residuals.size() != n * s.cols))
    fail("residuals must be empty or hold rows x cols values");
  if (s.messages.size() != n / s.block + (n % s.block != 0)) fail("one text per block is needed");
  if (s.model != Model::boltzmann && s.model != Model::logistic) fail("unknown model");
  for (std::size_t r = 0; r < n; ++r) {
    if (static_cast<int>(s.status[r]) < 0 || s.status[r] > FitStatus::cancelled)
      fail("a status is out of range");
    const std::size_t kept = s.counts[kResidualCount * n + r];
    if (kept > (s.residuals.empty() ? 0 : s.cols)) fail("a residual count exceeds cols");
    const std::size_t begin = r % s.block == 0 ? 0 : s.message_end[r - 1];
    const std::size_t end = s.message_end[r];
    const std::size_t text = s.messages[r / s.block].size();
    if (end < begin || end > text) fail("a message end is out of place");
  }
  FitManyResult m;
  m.rows_ = n;
  m.cols_ = s.cols;
  m.block_ = s.block;
  m.model_ = s.model;
  m.fixed_ = s.fixed;
  m.confidence_level_ = s.confidence_level;
  m.absolute_sigma_ = s.absolute_sigma;
  m.reals_.assign(s.reals.begin(), s.reals.end());
  m.counts_.assign(s.counts.begin(), s.counts.end());
  m.iterations_.assign(s.iterations.begin(), s.iterations.end());
  m.status_.assign(s.status.begin(), s.status.end());
  m.residuals_.assign(s.residuals.begin(), s.residuals.end());
  m.message_end_.assign(s.message_end.begin(), s.message_end.end());
  m.messages_.assign(s.messages.begin(), s.messages.end());
  return m;
}

FitResult FitManyResult::operator[](std::size_t r) const {
  const auto residual = residuals(r);  // checks r
  FitResult f;
  f.model = model_;
  f.status = status_[r];
  f.message = message(r);
  const auto get = [&](std::size_t offset, std::span<double> out) {
    std::memcpy(out.data(), reals_.data() + offset * rows_ + out.size() * r,
                out.size() * sizeof(double));
  };
  get(kParameters, f.parameters);
  get(kStandardErrors, f.standard_errors);
  get(kCovariance, f.covariance);
  get(kCorrelation, f.correlation);
  get(kCiLower, f.ci_lower);
  get(kCiUpper, f.ci_upper);
  double* scalars[] = {&f.chi_square,
                       &f.initial_chi_square,
                       &f.reduced_chi_square,
                       &f.chi_square_pvalue,
                       &f.r_squared,
                       &f.adjusted_r_squared,
                       &f.aic,
                       &f.bic};
  for (std::size_t k = 0; k < std::size(scalars); ++k)
    *scalars[k] = reals_[(kChiSquare + k) * rows_ + r];
  f.fixed = fixed_;
  f.confidence_level = confidence_level_;
  f.absolute_sigma = absolute_sigma_;
  f.points = counts_[kPoints * rows_ + r];
  f.free_parameters = counts_[kFree * rows_ + r];
  f.degrees_of_freedom = counts_[kDof * rows_ + r];
  f.residuals.assign(residual.begin(), residual.end());
  f.iterations = iterations_[r];
  f.evaluations = iterations_[rows_ + r];
  return f;
}

// Checks, then the rows in blocks over the threads (the caller's among them), each row compacted
// and fitted with NaN points omitted; rows not reached after a cancellation are marked so.
FitManyResult fit_many(Model model, std::span<const double> x, std::span<const double> Y,
                       std::size_t rows, std::size_t cols, const FitOptions& options,
                       const ManyOptions& many) {
  FitManyResult results;
  fit_many(model, x, Y, rows, cols, options, many, results);
  return results;
}

// Into the caller's result: its arrays are resized, which keeps their storage when the shape is
// the one it had.
void fit_many(Model model, std::span<const double> x, std::span<const double> Y, std::size_t rows,
              std::size_t cols, const FitOptions& options, const ManyOptions& many,
              FitManyResult& results) {
  constexpr const char* fn = "fit_many";
  internal::CheckOptions(fn, model, options);
  CheckShapes(x, Y, options.sigma, rows, cols);
  FitOptions rowOptions = options;
  rowOptions.sigma = {};
  rowOptions.nan_policy = NanPolicy::omit;

  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  unsigned threads = many.threads != 0 ? many.threads : cores;
  const std::size_t block = BlockRows(rows, threads);
  const std::size_t useful = std::max<std::size_t>(1, (rows + block - 1) / block);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, useful));

  FitManyResultAccess::Allocate(results, model, rows, cols, block, rowOptions);
  Shared s(model, x, Y, options.sigma, rows, cols, block, rowOptions, many, results);
  RunWorkers(s, threads);
  if (many.progress && !s.stop.load()) many.progress(rows, rows);
  // Rows from the first block not taken on were cancelled.
  std::string text;
  for (std::size_t r = std::min(rows, s.next.value.load()); r < rows; ++r) {
    FitManyResultAccess::Store(
        results, r,
        internal::Unfitted(model, FitStatus::cancelled, rowOptions,
                           "fit_many was cancelled before this row was fitted"),
        text);
    if ((r + 1) % block == 0 || r + 1 == rows) FitManyResultAccess::Commit(results, r, text);
  }
}

}  // namespace zel::fit
