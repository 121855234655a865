// fit_many: every row the bits of one fit, whatever the thread count; gaps, bad rows, progress,
// cancellation and size errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "zel/fit/fit_many.hpp"
#include "zel/fit/internal/sigmoid_core.hpp"

namespace {

using zel::fit::FitOptions;
using zel::fit::FitResult;
using zel::fit::FitStatus;
using zel::fit::Model;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// rows x cols Boltzmann curves with varying centre, width and noise, NaN gaps in some rows,
// one row with an infinity and one with too few points.
struct Block {
  // Y is row-major, so row r begins at element r * cols. x holds cols values when the rows share
  // one axis and rows * cols values when each has its own; the tests slice both on that basis.
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<double> x, Y;
};

// The data are deterministic: a sine stands in for noise, so two calls with the same arguments
// give the same bits. cols must be at least 2, because the axis step divides by cols - 1. The two
// unusable rows appear only when rows exceeds 6; a block of 2 rows, as in
// ReusedResultAcrossOptions, has neither them nor gaps.
Block MakeBlock(std::size_t rows, std::size_t cols, bool perRowX) {
  Block b;
  b.rows = rows;
  b.cols = cols;
  for (std::size_t r = 0; r < rows; ++r) {
    const double rd = static_cast<double>(r);
    // The centre moves by 0.02 a row, from -1 to 2.98 at row 199, the largest used here, so it
    // stays within the x range of -5 to 5 and both plateaus remain visible.
    const double x0 = -1 + 0.02 * rd;
    const double dx = 0.5 + 0.01 * static_cast<double>(r % 37);
    for (std::size_t c = 0; c < cols; ++c) {
      const double cd = static_cast<double>(c);
      const double x = -5 + 10 * cd / static_cast<double>(cols - 1) + (perRowX ? 0.001 * rd : 0.0);
      // A shared axis is written once, during row 0. With perRowX each row adds its own axis,
      // shifted by 0.001 * r, so a fit that read the wrong row's x would give other bits.
      if (perRowX || r == 0) b.x.push_back(x);
      double y = 2 + 3 / (1 + std::exp(-(x - x0) / dx)) + 0.05 * std::sin(3.7 * rd + 1.3 * cd);
      // With 21 columns the gaps fall on columns 1, 5, 9, 13 and 17, leaving 16 points. Rows 5 and
      // 6 give remainders 5 and 6 modulo 7, so they never get these gaps and each fails for its
      // own reason only.
      if (r % 7 == 3 && c % 4 == 1) y = kNaN;  // gaps
      // An infinity is not a gap: even with NanPolicy::omit the row is expected to be refused as
      // non-finite data.
      if (r == 5 && c == 2) y = std::numeric_limits<double>::infinity();
      if (r == 6 && c > 3) y = kNaN;  // 4 points left for 4 parameters
      b.Y.push_back(y);
    }
  }
  return b;
}

template <typename T>
bool Same(const T& a, const T& b) {
  // Comparing bytes makes a NaN equal to the same NaN, which == would not, and tells +0 from -0.
  // Unfitted rows hold NaN parameters, so they can be compared too. T must have no padding bytes;
  // here it is double or an array of doubles.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every field, bit for bit.
bool SameBits(const FitResult& a, const FitResult& b) {
  // Residual sizes are compared before their bytes, because memcmp takes its length from a alone.
  // Empty residuals skip the memcmp, whose pointer arguments must not be null even for length 0.
  return a.model == b.model && a.status == b.status && a.message == b.message &&
         Same(a.parameters, b.parameters) && Same(a.standard_errors, b.standard_errors) &&
         Same(a.covariance, b.covariance) && Same(a.correlation, b.correlation) &&
         a.fixed == b.fixed && Same(a.confidence_level, b.confidence_level) &&
         Same(a.ci_lower, b.ci_lower) && Same(a.ci_upper, b.ci_upper) && a.points == b.points &&
         a.free_parameters == b.free_parameters && a.degrees_of_freedom == b.degrees_of_freedom &&
         Same(a.chi_square, b.chi_square) && Same(a.initial_chi_square, b.initial_chi_square) &&
         Same(a.reduced_chi_square, b.reduced_chi_square) &&
         Same(a.chi_square_pvalue, b.chi_square_pvalue) && Same(a.r_squared, b.r_squared) &&
         Same(a.adjusted_r_squared, b.adjusted_r_squared) && Same(a.aic, b.aic) &&
         Same(a.bic, b.bic) && a.absolute_sigma == b.absolute_sigma &&
         a.residuals.size() == b.residuals.size() &&
         (a.residuals.empty() || std::memcmp(a.residuals.data(), b.residuals.data(),
                                             a.residuals.size() * sizeof(double)) == 0) &&
         a.iterations == b.iterations && a.evaluations == b.evaluations;
}

// The field arrays hold what the rows hold.
void ExpectFieldsMatchRows(const zel::fit::FitManyResult& many) {
  for (std::size_t r = 0; r < many.size(); ++r) {
    const FitResult row = many[r];
    EXPECT_EQ(many.status()[r], row.status);
    EXPECT_EQ(many.message(r), row.message);
    // Each row owns 4 consecutive parameters (32 bytes) and 16 covariance entries (128 bytes), so
    // row 2 starts at elements 8 and 32. memcmp lets the NaN values of unfitted rows match.
    EXPECT_TRUE(std::memcmp(&many.parameters()[4 * r], row.parameters.data(), 32) == 0);
    EXPECT_TRUE(std::memcmp(&many.covariance()[16 * r], row.covariance.data(), 128) == 0);
    EXPECT_TRUE(Same(many.bic()[r], row.bic));
    EXPECT_EQ(many.degrees_of_freedom()[r], row.degrees_of_freedom);
    EXPECT_EQ(many.evaluations()[r], row.evaluations);
    EXPECT_EQ(many.residuals(r).size(), row.residuals.size());
  }
  // size() is the first index past the end, so an off-by-one in a range check would show here.
  EXPECT_THROW(many[many.size()], std::out_of_range);
  EXPECT_THROW(many.message(many.size()), std::out_of_range);
  EXPECT_THROW(many.residuals(many.size()), std::out_of_range);
}

TEST(ModernFitMany, EveryRowIsOneFitWhateverTheThreads) {
  for (bool perRowX : {false, true}) {
    const Block b = MakeBlock(130, 21, perRowX);  // 17 blocks of rows: room for 15 threads
    FitOptions omit;
    omit.nan_policy = zel::fit::NanPolicy::omit;
    omit.confidence_level = 0.9;
    std::vector<FitResult> serial;
    // The reference results come from separate single fits, one per row. Each thread count is
    // compared with this same list, so agreement with it also means agreement between the thread
    // counts.
    for (std::size_t r = 0; r < b.rows; ++r) {
      const std::span<const double> x =
          perRowX ? std::span<const double>(b.x).subspan(r * b.cols, b.cols)
                  : std::span<const double>(b.x);
      const auto y = std::span<const double>(b.Y).subspan(r * b.cols, b.cols);
      // A single fit throws for these two rows, while fit_many must carry on and report a status
      // for each of them.
      if (r == 5 || r == 6) {
        EXPECT_THROW(zel::fit::fit(Model::boltzmann, x, y, omit), std::invalid_argument);
        // The empty entry keeps serial[r] aligned with row r. It is never compared: the loop below
        // skips rows 5 and 6.
        serial.emplace_back();
        continue;
      }
      serial.push_back(zel::fit::fit(Model::boltzmann, x, y, omit));
    }
    // nan_policy stays at its default here, although the single fits needed omit. The match on
    // rows 3, 10, 17 and so on therefore shows that fit_many leaves out NaN points without being
    // asked.
    FitOptions level;
    level.confidence_level = 0.9;
    for (unsigned threads : {1u, 2u, 15u}) {
      const auto many = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, level,
                                           {.threads = threads, .progress = {}, .cancel = nullptr});
      ASSERT_EQ(many.size(), b.rows);
      EXPECT_EQ(many[5].status, FitStatus::non_finite_data);
      EXPECT_EQ(many[6].status, FitStatus::too_few_points);
      for (double p : many[6].parameters)
        EXPECT_TRUE(std::isnan(p));
      for (std::size_t r = 0; r < b.rows; ++r) {
        if (r == 5 || r == 6) continue;
        EXPECT_TRUE(zel::fit::converged(many[r].status)) << r << " " << many[r].message;
        EXPECT_TRUE(SameBits(many[r], serial[r])) << "row " << r << " threads " << threads;
      }
      if (threads == 15) ExpectFieldsMatchRows(many);
    }
  }
}

// One worker fits every row on one reused result: nothing of a row may leak into the next,
// with statistics off (fields left at their defaults), with curves longer than the residuals'
// stack buffers, and with unfitted rows between fitted ones.
TEST(ModernFitMany, RowsOnOneWorkerLeaveNothingBehind) {
  struct Case {
    std::size_t rows, cols;
    bool statistics;
  };
  // Both 8 and 12 rows include rows 3 to 7, so the one worker goes from a row with gaps over two
  // refused rows to a fitted one. Leftovers of a refused row would show in row 7.
  for (const Case c :
       {Case{12, 21, false}, Case{12, 21, true}, Case{8, 300, true}, Case{8, 300, false}}) {
    const Block b = MakeBlock(c.rows, c.cols, false);
    FitOptions o;
    o.statistics = c.statistics;
    // Copied after statistics is set, so the single fits differ from the batch in nan_policy
    // alone.
    FitOptions omit = o;
    omit.nan_policy = zel::fit::NanPolicy::omit;
    const auto many = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, o,
                                         {.threads = 1, .progress = {}, .cancel = nullptr});
    for (std::size_t r = 0; r < b.rows; ++r) {
      const auto y = std::span<const double>(b.Y).subspan(r * b.cols, b.cols);
      if (r == 5 || r == 6) {
        EXPECT_FALSE(zel::fit::converged(many[r].status));
        // A refused row must not show the residuals of the row fitted before it.
        EXPECT_TRUE(many.residuals(r).empty());
        continue;
      }
      EXPECT_TRUE(SameBits(many[r], zel::fit::fit(Model::boltzmann, b.x, y, omit)))
          << "row " << r << " cols " << c.cols << " statistics " << c.statistics;
    }
  }
}

// The same one level down, where a result may be reused across options: a fit without
// statistics after one with them keeps nothing of it.
TEST(ModernFitMany, ReusedResultAcrossOptions) {
  const Block b = MakeBlock(2, 21, false);
  const auto y = std::span<const double>(b.Y).first(b.cols);
  FitOptions with;
  FitOptions without;
  without.statistics = false;
  FitResult reused = zel::fit::internal::FitPoints(Model::boltzmann, b.x, y, {}, with);
  // Without residuals from this first fit, the next comparison could not reveal anything left
  // behind, so the test stops here if there are none.
  ASSERT_FALSE(reused.residuals.empty());
  zel::fit::internal::FitPoints(Model::boltzmann, b.x, y, {}, without, reused);
  EXPECT_TRUE(SameBits(reused, zel::fit::fit(Model::boltzmann, b.x, y, without)));
  // The way back: the result now has its statistics fields at their defaults, and the fit has to
  // fill them all again.
  zel::fit::internal::FitPoints(Model::boltzmann, b.x, y, {}, with, reused);
  EXPECT_TRUE(SameBits(reused, zel::fit::fit(Model::boltzmann, b.x, y, with)));
}

// fit_many takes either cols sigmas, shared by the rows, or rows * cols of them. Here 15 values
// running from 0.05 to 0.12 are repeated 10 times to make 150, so both calls describe the same
// weights and must give the same bits. Rows 5 and 6 are compared as well, since SameBits accepts
// equal NaN values.
TEST(ModernFitMany, SharedSigmaAndPerRowSigma) {
  const Block b = MakeBlock(10, 15, false);
  std::vector<double> sigma(b.cols);
  for (std::size_t c = 0; c < b.cols; ++c)
    sigma[c] = 0.05 * (1 + 0.1 * static_cast<double>(c));
  std::vector<double> perRow;
  for (std::size_t r = 0; r < b.rows; ++r)
    perRow.insert(perRow.end(), sigma.begin(), sigma.end());
  FitOptions shared;
  shared.sigma = sigma;
  FitOptions rows;
  rows.sigma = perRow;
  const auto a = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, shared);
  const auto c = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, rows);
  for (std::size_t r = 0; r < b.rows; ++r)
    EXPECT_TRUE(SameBits(a[r], c[r])) << r;
}

TEST(ModernFitMany, ProgressAndCancellation) {
  const Block b = MakeBlock(200, 21, false);
  // The callback appends without a lock, so the test relies on fit_many not running the callback
  // on two threads at once.
  std::vector<std::size_t> seen;
  const auto all = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                                      {.threads = 3,
                                       .progress =
                                           [&](std::size_t done, std::size_t total) {
                                             EXPECT_EQ(total, 200u);
                                             seen.push_back(done);
                                             return true;
                                           },
                                       .cancel = nullptr});
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 200u);
  // The counts reported must not go backwards even though three workers finish their rows in
  // varying order. Equal neighbours would pass.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // The callback cancels at once on one thread: the first block is fitted, the rest is not.
  const auto stopped =
      zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                         {.threads = 1,
                          .progress = [](std::size_t, std::size_t) { return false; },
                          .cancel = nullptr});
  EXPECT_TRUE(zel::fit::converged(stopped[0].status));
  EXPECT_EQ(stopped[199].status, FitStatus::cancelled);
  // Row 0 was fitted before the cancellation, so it must equal row 0 of the complete run on three
  // threads.
  EXPECT_TRUE(SameBits(stopped[0], all[0]));
  EXPECT_EQ(stopped.message(199), "fit_many was cancelled before this row was fitted");
  // This result mixes fitted and cancelled rows, and the field arrays must agree with the rows for
  // both kinds.
  ExpectFieldsMatchRows(stopped);

  // An exception of the callback reaches the caller once every thread has stopped.
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                                  {.threads = 4,
                                   .progress = [](std::size_t, std::size_t) -> bool {
                                     throw std::runtime_error("stop");
                                   },
                                   .cancel = nullptr}),
               std::runtime_error);

  // The flag is set before the call, so not even a first block is fitted, unlike the cancellation
  // through the callback above.
  const std::atomic<bool> cancel{true};
  const auto none = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                                       {.threads = 4, .progress = {}, .cancel = &cancel});
  for (const FitResult& r : none)
    EXPECT_EQ(r.status, FitStatus::cancelled);
}

TEST(ModernFitMany, SizeErrors) {
  const std::vector<double> x(5, 0.0);
  const std::vector<double> Y(10, 0.0);
  // Y holds 10 values, which is 2 rows of 5; three rows would need 15. In the next call x has 4
  // values, neither the 5 of a shared axis nor the 10 of one axis per row.
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, x, Y, 3, 5), std::invalid_argument);
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, std::vector<double>(4), Y, 2, 5),
               std::invalid_argument);
  // rows * cols does not fit in size_t: the largest value times 5 wraps to that value minus 4. The
  // call must refuse the shape before it sizes any storage by it.
  EXPECT_THROW(
      zel::fit::fit_many(Model::boltzmann, x, Y, std::numeric_limits<std::size_t>::max(), 5),
      std::invalid_argument);
  FitOptions o;
  // Three sigmas match neither the 5 columns nor the 10 values of Y.
  const std::vector<double> sigma(3, 1.0);
  o.sigma = sigma;
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, x, Y, 2, 5, o), std::invalid_argument);
  // Zero rows are a valid request with an empty result, not an error.
  EXPECT_TRUE(zel::fit::fit_many(Model::boltzmann, x, {}, 0, 5).empty());
  // No columns: the row count is not backed by data.
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, {}, {}, 1000, 0), std::invalid_argument);
}

}  // namespace

namespace {

// Large result arrays (huge-page aligned blocks): a block is never handed to two live arrays.
TEST(ModernFitManyStorage, LargeBlocksNeverAlias) {
  using zel::fit::detail::Buffer;
  // A little more than kLargeBytes, so these arrays count as large; the 3 extra doubles keep the
  // size off the threshold itself.
  const std::size_t n = zel::fit::detail::kLargeBytes / sizeof(double) + 3;
  const auto fill = [](Buffer<double>& b, double v) { std::fill(b.begin(), b.end(), v); };
  const auto all = [](const Buffer<double>& b, double v) {
    return std::all_of(b.begin(), b.end(), [v](double x) { return x == v; });
  };
  // Blocks released at the end of one round are available to the next, so later rounds also cover
  // arrays built on storage used before.
  for (int round = 0; round < 3; ++round) {
    Buffer<double> a(n);
    Buffer<double> b(n);
    Buffer<double> other(n + 1);
    ASSERT_NE(a.data(), b.data());
    fill(a, 1);
    fill(b, 2);
    fill(other, 3);
    {
      // The inner scope ends this array's life before c is created, which gives c a block of the
      // same size to take over.
      Buffer<double> freed(n);
      fill(freed, 4);
    }
    Buffer<double> c(n);  // may be the block just freed, never a or b
    ASSERT_NE(c.data(), a.data());
    ASSERT_NE(c.data(), b.data());
    fill(c, 5);
    // The values are checked only after the last write. Each live array holds its own number, so
    // any overlap would show as a wrong value in one of them.
    EXPECT_TRUE(all(a, 1) && all(b, 2) && all(other, 3) && all(c, 5)) << "round " << round;
    Buffer<double> copy = a;  // a copy is a block of its own
    ASSERT_NE(copy.data(), a.data());
    EXPECT_TRUE(all(copy, 1));
  }
}

}  // namespace

namespace {

// A result handed back is filled in place: same shape, same storage, and the bits of a fresh
// call; another shape or options resize it.
TEST(ModernFitMany, FillingAPreviousResultReusesItsStorage) {
  const Block b = MakeBlock(40, 21, false);
  zel::fit::FitManyResult out;
  zel::fit::fit_many(Model::boltzmann, b.x, b.Y, 40, 21, {}, {}, out);
  // The addresses are taken after the first fill; equal addresses after the second one show that
  // nothing was reallocated.
  const double* params = out.parameters().data();
  const double* residuals = out.residuals(0).data();
  zel::fit::fit_many(Model::boltzmann, b.x, b.Y, 40, 21, {}, {}, out);
  EXPECT_EQ(out.parameters().data(), params);
  EXPECT_EQ(out.residuals(0).data(), residuals);
  const auto fresh = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, 40, 21);
  for (std::size_t r = 0; r < 40; ++r)
    EXPECT_TRUE(SameBits(out[r], fresh[r])) << "row " << r;
  FitOptions without;
  without.statistics = false;
  // Half the rows and no statistics, into a result that still holds 40 rows with residuals. Size,
  // row contents and the emptied residuals must all follow the new call.
  zel::fit::fit_many(Model::boltzmann, b.x, std::span<const double>(b.Y).first(20 * 21), 20, 21,
                     without, {}, out);
  ASSERT_EQ(out.size(), 20u);
  const auto small = zel::fit::fit_many(
      Model::boltzmann, b.x, std::span<const double>(b.Y).first(20 * 21), 20, 21, without);
  for (std::size_t r = 0; r < 20; ++r) {
    EXPECT_TRUE(SameBits(out[r], small[r])) << "row " << r;
    EXPECT_TRUE(out.residuals(r).empty());
  }
}

}  // namespace

namespace {

// Storage that from_storage() copies, with spans pointing into the vectors kept here, so that a
// test can damage one array at a time.
struct OwnedStorage {
  // Messages and residuals are not copied: their spans still point into m, so m must outlive this
  // object. Copying an OwnedStorage would leave the copy's spans on the source's vectors, so the
  // test builds a new one for each case.
  explicit OwnedStorage(const zel::fit::FitManyResult& m) : s(m.storage()) {
    reals.assign(s.reals.begin(), s.reals.end());
    counts.assign(s.counts.begin(), s.counts.end());
    message_end.assign(s.message_end.begin(), s.message_end.end());
    status.assign(s.status.begin(), s.status.end());
    s.reals = reals;
    s.counts = counts;
    s.message_end = message_end;
    s.status = status;
  }
  zel::fit::FitManyResult::Storage s;
  std::vector<double> reals;
  std::vector<std::size_t> counts;
  std::vector<std::uint32_t> message_end;
  std::vector<FitStatus> status;
};

}  // namespace

TEST(ModernFitMany, FromStorageRebuildsEveryRowBitForBit) {
  const Block b = MakeBlock(40, 17, false);
  for (const bool statistics : {true, false}) {
    FitOptions o;
    o.statistics = statistics;
    zel::fit::ManyOptions many;
    many.threads = 3;
    const auto original = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, o, many);
    const auto rebuilt = zel::fit::FitManyResult::from_storage(original.storage());
    ASSERT_EQ(rebuilt.size(), original.size());
    for (std::size_t r = 0; r < original.size(); ++r)
      EXPECT_TRUE(SameBits(rebuilt[r], original[r])) << "row " << r;
    ExpectFieldsMatchRows(rebuilt);
  }
  // Default storage stands for a result without rows and is accepted, whereas a result with rows
  // and a block of 0 is refused in the next test.
  EXPECT_EQ(zel::fit::FitManyResult::from_storage({}).size(), 0u);
}

TEST(ModernFitMany, FromStorageRefusesWhatIsNotAResult) {
  const Block b = MakeBlock(12, 21, false);
  zel::fit::ManyOptions many;
  many.threads = 1;
  const auto original = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {}, many);
  // Each entry breaks one rule. The counts lie in runs of one value per row, so with 12 rows the
  // residual count changed is element 38, row 2 of the fourth run, set to 22 for 21 columns.
  // Message ends must not decrease or pass the end of the text: 1 << 30 breaks the second rule and
  // 0 the first. The status values 99 and -1 lie beyond either end of the enum.
  const struct {
    const char* name;
    void (*damage)(OwnedStorage&);
  } cases[] = {
      {"short reals", [](OwnedStorage& o) { o.s.reals = o.s.reals.first(o.s.reals.size() - 1); }},
      {"no block", [](OwnedStorage& o) { o.s.block = 0; }},
      {"one text too few", [](OwnedStorage& o) { o.s.messages = o.s.messages.first(0); }},
      {"status", [](OwnedStorage& o) { o.status[3] = static_cast<FitStatus>(99); }},
      {"negative status", [](OwnedStorage& o) { o.status[3] = static_cast<FitStatus>(-1); }},
      {"model", [](OwnedStorage& o) { o.s.model = static_cast<Model>(7); }},
      {"residual count", [](OwnedStorage& o) { o.counts[3 * o.s.rows + 2] = o.s.cols + 1; }},
      {"message end", [](OwnedStorage& o) { o.message_end[1] = 1u << 30; }},
      {"message order", [](OwnedStorage& o) { o.message_end[1] = 0; }},
      {"residuals", [](OwnedStorage& o) { o.s.residuals = o.s.residuals.first(5); }},
  };
  for (const auto& c : cases) {
    // A new copy for each case keeps one damage from hiding the next and leaves original intact.
    OwnedStorage o(original);
    c.damage(o);
    EXPECT_THROW(zel::fit::FitManyResult::from_storage(o.s), std::invalid_argument) << c.name;
  }
}
