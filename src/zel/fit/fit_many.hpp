#pragma once
/// Sigmoid fits of many curves at once, on every core.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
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

namespace detail {

/// Storage for the large arrays of FitManyResult: blocks of kLargeBytes and more are aligned to
/// and backed by huge pages where the system offers them, and freed when the array is. Throws
/// std::bad_alloc.
inline constexpr std::size_t kLargeBytes = std::size_t{4} << 20;
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* p, std::size_t bytes) noexcept;

/// An allocator whose value-less construction default-initialises: a vector of doubles resized
/// with it is not zeroed, so the threads that fill it touch its memory first.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < kLargeBytes) return std::allocator<T>::allocate(n);
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargeBytes) {
      std::allocator<T>::deallocate(p, n);
    } else {
      FreeLarge(p, n * sizeof(T));
    }
  }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using Buffer = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace detail

/// The results of fit_many(), one row per curve, held field by field: every field of every row
/// in a few large arrays, so that many rows cost few allocations and are filled by the threads
/// that fit them. Row r, taken whole with operator[], is the FitResult that fit() gives for that
/// curve, bit for bit. Array fields are row-major: parameters() holds size() x 4 values, the
/// parameters of row r at [4 r, 4 r + 4); covariance() size() x 16. The options-wide fields
/// (model, fixed, confidence_level, absolute_sigma) are the same for every row.
class FitManyResult {
 public:
  FitManyResult() = default;

  /// Number of rows.
  std::size_t size() const noexcept { return rows_; }
  bool empty() const noexcept { return rows_ == 0; }

  /// Row r as one FitResult. Throws std::out_of_range for r >= size().
  FitResult operator[](std::size_t r) const;

  /// Iterates over the rows, each as a FitResult (built on dereference, so by value).
  class const_iterator {
   public:
    using value_type = FitResult;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::forward_iterator_tag;

    const_iterator() = default;
    FitResult operator*() const { return (*owner_)[row_]; }
    const_iterator& operator++() noexcept {
      ++row_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator old = *this;
      ++row_;
      return old;
    }
    bool operator==(const const_iterator& other) const noexcept { return row_ == other.row_; }

   private:
    friend class FitManyResult;
    const_iterator(const FitManyResult* owner, std::size_t row) noexcept
        : owner_(owner), row_(row) {}
    const FitManyResult* owner_ = nullptr;
    std::size_t row_ = 0;
  };
  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, rows_}; }

  Model model() const noexcept { return model_; }
  const std::array<bool, kSigmoidParameters>& fixed() const noexcept { return fixed_; }
  double confidence_level() const noexcept { return confidence_level_; }
  bool absolute_sigma() const noexcept { return absolute_sigma_; }

  std::span<const FitStatus> status() const noexcept { return status_; }
  std::span<const double> parameters() const noexcept { return Field(kParameters, 4); }
  std::span<const double> standard_errors() const noexcept { return Field(kStandardErrors, 4); }
  std::span<const double> covariance() const noexcept { return Field(kCovariance, 16); }
  std::span<const double> correlation() const noexcept { return Field(kCorrelation, 16); }
  std::span<const double> ci_lower() const noexcept { return Field(kCiLower, 4); }
  std::span<const double> ci_upper() const noexcept { return Field(kCiUpper, 4); }
  std::span<const double> chi_square() const noexcept { return Field(kChiSquare, 1); }
  std::span<const double> initial_chi_square() const noexcept {
    return Field(kInitialChiSquare, 1);
  }
  std::span<const double> reduced_chi_square() const noexcept {
    return Field(kReducedChiSquare, 1);
  }
  std::span<const double> chi_square_pvalue() const noexcept { return Field(kChiSquarePvalue, 1); }
  std::span<const double> r_squared() const noexcept { return Field(kRSquared, 1); }
  std::span<const double> adjusted_r_squared() const noexcept {
    return Field(kAdjustedRSquared, 1);
  }
  std::span<const double> aic() const noexcept { return Field(kAic, 1); }
  std::span<const double> bic() const noexcept { return Field(kBic, 1); }
  std::span<const std::size_t> points() const noexcept { return Count(kPoints); }
  std::span<const std::size_t> free_parameters() const noexcept { return Count(kFree); }
  std::span<const std::size_t> degrees_of_freedom() const noexcept { return Count(kDof); }
  std::span<const int> iterations() const noexcept { return {iterations_.data(), rows_}; }
  std::span<const int> evaluations() const noexcept { return {iterations_.data() + rows_, rows_}; }

  /// The residuals of row r (y - f for the points used, in input order; empty for a row not
  /// fitted or fitted without statistics). Throws std::out_of_range for r >= size().
  std::span<const double> residuals(std::size_t r) const;
  /// The status message of row r. Throws std::out_of_range for r >= size().
  std::string_view message(std::size_t r) const;

  /// The arrays of a result as they are held, for saving and rebuilding it (a view into the
  /// result, valid while it lives unchanged). reals holds 56 values per row, field after field in
  /// the order of the accessors above (parameters ... bic, initial_chi_square after chi_square);
  /// counts 4 per row (points, free parameters, degrees of freedom, residuals kept); iterations
  /// the iterations then the evaluations; residuals rows x cols values (empty without
  /// statistics); the messages of each block of `block` rows are one text, message_end[r] the
  /// end of row r's message in its block's text.
  struct Storage {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::size_t block = 1;
    Model model = Model::boltzmann;
    std::array<bool, kSigmoidParameters> fixed{};
    double confidence_level = 0.95;
    bool absolute_sigma = false;
    std::span<const double> reals;
    std::span<const std::size_t> counts;
    std::span<const int> iterations;
    std::span<const FitStatus> status;
    std::span<const double> residuals;
    std::span<const std::uint32_t> message_end;
    std::span<const std::string> messages;
  };
  Storage storage() const noexcept;
  /// A result holding a copy of `s`, bit for bit. Throws std::invalid_argument (naming
  /// FitManyResult::from_storage) when the sizes or contents are not those of a result (sizes
  /// that do not match rows, cols and block, a status or model out of range, a residual count
  /// beyond cols, message ends outside their text), so that no later access reads out of
  /// bounds; std::bad_alloc.
  static FitManyResult from_storage(const Storage& s);

 private:
  friend struct FitManyResultAccess;

  // Offsets, in units of rows, of the double fields in reals_.
  static constexpr std::size_t kParameters = 0;
  static constexpr std::size_t kStandardErrors = 4;
  static constexpr std::size_t kCovariance = 8;
  static constexpr std::size_t kCorrelation = 24;
  static constexpr std::size_t kCiLower = 40;
  static constexpr std::size_t kCiUpper = 44;
  static constexpr std::size_t kChiSquare = 48;
  static constexpr std::size_t kInitialChiSquare = 49;
  static constexpr std::size_t kReducedChiSquare = 50;
  static constexpr std::size_t kChiSquarePvalue = 51;
  static constexpr std::size_t kRSquared = 52;
  static constexpr std::size_t kAdjustedRSquared = 53;
  static constexpr std::size_t kAic = 54;
  static constexpr std::size_t kBic = 55;
  static constexpr std::size_t kReals = 56;
  // Offsets, in units of rows, of the counts in counts_.
  static constexpr std::size_t kPoints = 0;
  static constexpr std::size_t kFree = 1;
  static constexpr std::size_t kDof = 2;
  static constexpr std::size_t kResidualCount = 3;
  static constexpr std::size_t kCounts = 4;

  std::span<const double> Field(std::size_t offset, std::size_t width) const noexcept {
    return {reals_.data() + offset * rows_, width * rows_};
  }
  // Throws std::out_of_range for r >= size().
  void CheckRow(std::size_t r) const;
  std::span<const std::size_t> Count(std::size_t offset) const noexcept {
    return {counts_.data() + offset * rows_, rows_};
  }

  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::size_t block_ = 1;  // rows per message block
  Model model_ = Model::boltzmann;
  std::array<bool, kSigmoidParameters> fixed_{};
  double confidence_level_ = 0.95;
  bool absolute_sigma_ = false;
  detail::Buffer<double> reals_;        // kReals x rows
  detail::Buffer<std::size_t> counts_;  // kCounts x rows
  detail::Buffer<int> iterations_;      // iterations, then evaluations
  detail::Buffer<FitStatus> status_;    // rows
  detail::Buffer<double> residuals_;    // rows x cols, row r's first counts at kResidualCount
  detail::Buffer<std::uint32_t> message_end_;  // end of row r's message in its block's text
  std::vector<std::string> messages_;          // the messages of block b, concatenated
};

/// Fits `model` to each row of the row-major rows x cols block Y, on threads of the library's own
/// kept between calls (one call at a time uses them; another meanwhile starts its own). x holds
/// cols values (one x for every row) or rows * cols (one x per row); options.sigma is empty, cols
/// or rows * cols values in the same way. A NaN in x, y or sigma marks a missing point, left out of
/// that row's fit. Row r gives the same bits as fit(model, x_r, y_r, options) with NanPolicy::omit,
/// whatever the number of threads. A row that cannot be fitted gets a status instead of an
/// exception: non_finite_data (an infinity, sigma <= 0, logistic x <= 0), too_few_points (no more
/// points than free parameters, or x without spread), invalid_start, or cancelled.
///
/// Throws std::invalid_argument (naming fit_many) for sizes that do not match rows x cols or that
/// overflow, and for options fit() rejects whatever the data; std::bad_alloc and the
/// progress callback's exceptions pass through (no result is returned then).
FitManyResult fit_many(Model model, std::span<const double> x, std::span<const double> Y,
                       std::size_t rows, std::size_t cols, const FitOptions& options = {},
                       const ManyOptions& many = {});

/// The same into `out`, whose arrays are resized: a caller fitting block after block of one
/// shape reuses the storage of the last result instead of allocating (and the system clearing)
/// it again. out's earlier rows are replaced; on an exception out holds no usable rows.
void fit_many(Model model, std::span<const double> x, std::span<const double> Y, std::size_t rows,
              std::size_t cols, const FitOptions& options, const ManyOptions& many,
              FitManyResult& out);

}  // namespace zel::fit
