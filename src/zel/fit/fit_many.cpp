#include "zel/fit/fit_many.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "zel/fit/internal/sigmoid_core.hpp"

// Threads: std::thread with an atomic counter handing out blocks of rows. Each task (one curve)
// is coarse and independent, so a work-stealing runtime buys nothing here; std::thread needs no
// further dependency, gives the caller an exact thread count, and does not compete with an
// application's own OpenMP or TBB pool. Every row is fitted by the same code on its own
// buffers, so the bits do not depend on which thread takes it.

namespace zel::fit {

namespace {

using internal::Format;

// Rows taken per counter increment: enough blocks per thread to balance the load, few enough
// that the counter is not a point of contention.
std::size_t BlockRows(std::size_t rows, unsigned threads) {
  return std::clamp<std::size_t>(rows / (std::size_t{threads} * 64), 8, 256);
}

// The results of many rows are large (about 600 bytes a row before the residuals); on Linux the
// kernel is asked to back them with huge pages, which makes their first touch by the serial
// construction about ten times cheaper. Advice only: the vector owns the memory, and nothing is
// read or written outside its elements.
void AdviseHugePages(const void* data, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (bytes < 2 * kHuge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last > first) {
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

// One row: compact the usable points into the worker's buffers, then the shared fit.
FitResult FitRow(Model model, std::span<const double> x, std::span<const double> y,
                 std::span<const double> sigma, const FitOptions& options, std::vector<double>& xs,
                 std::vector<double>& ys, std::vector<double>& ss) {
  xs.clear();
  ys.clear();
  ss.clear();
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double* s = sigma.empty() ? nullptr : &sigma[i];
    const int kind = internal::PointKind(model, x[i], y[i], s);
    if (kind == 1) continue;
    if (kind == 2) {
      return internal::Unfitted(
          model, FitStatus::non_finite_data, options,
          Format("point %zu of %zu is infinite, has sigma <= 0 or a logistic x <= 0", i, y.size()));
    }
    xs.push_back(x[i]);
    ys.push_back(y[i]);
    if (s != nullptr) ss.push_back(*s);
  }
  const std::size_t nfree = internal::FreeCount(options);
  if (xs.size() <= nfree) {
    return internal::Unfitted(
        model, FitStatus::too_few_points, options,
        Format("%zu usable points for %zu free parameters", xs.size(), nfree));
  }
  if (std::all_of(xs.begin(), xs.end(), [&](double v) { return v == xs[0]; })) {
    return internal::Unfitted(model, FitStatus::too_few_points, options,
                              Format("x has no spread over the %zu usable points", xs.size()));
  }
  return internal::FitPoints(model, xs, ys, ss, options);
}

// Throws std::invalid_argument unless Y holds rows x cols values (the product not overflowing),
// x holds cols values (shared by every row) or rows x cols, and sigma is empty or likewise.
void CheckShapes(std::span<const double> x, std::span<const double> Y,
                 std::span<const double> sigma, std::size_t rows, std::size_t cols) {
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
// that takes its block), the counter handing out blocks and the count of rows finished, the stop
// flag, and the first exception a worker caught. Rows below the final value of next were all
// fitted: a block once taken is finished.
struct Shared {
  struct alignas(64) Counter {
    std::atomic<std::size_t> value{0};
  };
  Shared(Model model_, std::span<const double> x_, std::span<const double> Y_,
         std::span<const double> sigma_, std::size_t rows_, std::size_t cols_, std::size_t block_,
         const FitOptions& rowOptions_, const ManyOptions& many_, std::vector<FitResult>& results_)
      : model(model_),
        x(x_),
        Y(Y_),
        sigma(sigma_),
        rows(rows_),
        cols(cols_),
        block(block_),
        rowOptions(rowOptions_),
        many(many_),
        results(results_) {}

  Model model;
  std::span<const double> x;
  std::span<const double> Y;
  std::span<const double> sigma;
  std::size_t rows;
  std::size_t cols;
  std::size_t block;
  const FitOptions& rowOptions;
  const ManyOptions& many;
  std::vector<FitResult>& results;
  Counter next;
  Counter done;
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
};

// One worker: takes blocks of rows until none is left or the run is stopped or cancelled, and
// fits each row on its own buffers (x and sigma are shared by the rows when they hold cols
// values). The caller's worker reports progress after each block; false from the callback stops
// the run. An exception stops the run and the first one is kept for the caller.
void Work(Shared& s, bool caller) {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> ss;
  const std::size_t cols = s.cols;
  try {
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
      const std::size_t end = std::min(s.rows, begin + s.block);
      for (std::size_t r = begin; r < end; ++r) {
        const auto xr = s.x.size() == cols ? s.x : s.x.subspan(r * cols, cols);
        const auto yr = s.Y.subspan(r * cols, cols);
        std::span<const double> sr;
        if (!s.sigma.empty())
          sr = s.sigma.size() == cols ? s.sigma : s.sigma.subspan(r * cols, cols);
        s.results[r] = FitRow(s.model, xr, yr, sr, s.rowOptions, xs, ys, ss);
      }
      const std::size_t finished = s.done.value.fetch_add(end - begin) + (end - begin);
      if (caller && s.many.progress && !s.many.progress(finished, s.rows)) s.stop = true;
    }
  } catch (...) {
    const std::lock_guard<std::mutex> lock(s.failureMutex);
    if (!s.failure) s.failure = std::current_exception();
    s.stop = true;
  }
}

// Runs threads - 1 workers on new threads and one on the caller's, and waits for them. When
// fewer threads start than asked for (std::system_error), the ones running and the caller share
// the rows; any other failure to start one stops and joins those running and is rethrown. Then
// a worker's exception is rethrown.
void RunWorkers(Shared& s, unsigned threads) {
  std::vector<std::thread> pool;
  try {
    pool.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i)
      pool.emplace_back(Work, std::ref(s), false);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones running and the caller share the rows.
  } catch (...) {
    s.stop = true;
    for (std::thread& t : pool)
      t.join();
    throw;
  }
  Work(s, true);
  for (std::thread& t : pool)
    t.join();
  if (s.failure) std::rethrow_exception(s.failure);
}

}  // namespace

// Checks, then the rows in blocks over the threads (the caller's among them), each row compacted
// and fitted with NaN points omitted; rows not reached after a cancellation are marked so.
std::vector<FitResult> fit_many(Model model, std::span<const double> x, std::span<const double> Y,
                                std::size_t rows, std::size_t cols, const FitOptions& options,
                                const ManyOptions& many) {
  constexpr const char* fn = "fit_many";
  internal::CheckOptions(fn, model, options);
  CheckShapes(x, Y, options.sigma, rows, cols);
  FitOptions rowOptions = options;
  rowOptions.sigma = {};
  rowOptions.nan_policy = NanPolicy::omit;

  unsigned threads = many.threads != 0 ? many.threads : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  const std::size_t block = BlockRows(rows, threads);
  const std::size_t useful = std::max<std::size_t>(1, (rows + block - 1) / block);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, useful));

  std::vector<FitResult> results;
  results.reserve(rows);
  AdviseHugePages(results.data(), rows * sizeof(FitResult));
  results.resize(rows);
  Shared s(model, x, Y, options.sigma, rows, cols, block, rowOptions, many, results);
  RunWorkers(s, threads);
  if (many.progress && !s.stop.load()) many.progress(rows, rows);
  for (std::size_t r = std::min(rows, s.next.value.load()); r < rows; ++r) {
    results[r] = internal::Unfitted(model, FitStatus::cancelled, options,
                                    "fit_many was cancelled before this row was fitted");
  }
  return results;
}

}  // namespace zel::fit
