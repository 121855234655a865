// Modern sigmoid fits and fit_many on decoded data, weights, start values, bounds and fixed
// masks. Besides "no crash": only the documented exceptions, a status that matches the outcome,
// standard errors finite unless the status says why, and fit_many equal to row-by-row fits.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/fit/fit_many.hpp"
#include "zel/fit/sigmoid_fit.hpp"

using zel::fit::FitOptions;
using zel::fit::FitResult;
using zel::fit::FitStatus;
using zel_fuzz::Fail;

using zel_fuzz::DocumentedModern;

namespace {

// Runs either a single sigmoid fit or a batch of rows on decoded data and checks the results. Both
// paths draw their settings from DecodeOptions and pass results through CheckResult, which tests
// the rules each result must keep by itself. The batch path also fits each row again with the
// single-fit call and demands the same bits, whatever the thread count. Same compares bytes, so
// identical NaNs agree and zeros of different sign do not.
bool Same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Statuses that mean no fit took place are skipped, as their numbers carry no promise. For the
// others the fields are checked against each other and against the options that produced them.
void CheckResult(const FitResult& r, const FitOptions& o) {
  const bool fitted = r.status != FitStatus::non_finite_data &&
                      r.status != FitStatus::too_few_points &&
                      r.status != FitStatus::invalid_start && r.status != FitStatus::cancelled;
  if (!fitted) return;
  for (std::size_t k = 0; k < 4; ++k) {
    if (!std::isfinite(r.parameters[k])) Fail("fitted result with a non-finite parameter");
    // A NaN bound makes its comparison false and so sets no limit here.
    if (r.parameters[k] < o.lower[k] || r.parameters[k] > o.upper[k])
      Fail("parameter outside its bounds");
    // A fixed parameter must keep its start value bit for bit, but this can be checked only when
    // the caller supplied p0.
    if (o.fixed[k] && o.p0 && !Same(r.parameters[k], (*o.p0)[k])) Fail("fixed parameter moved");
  }
  if (!std::isfinite(r.chi_square) || r.chi_square < 0) Fail("chi-square not finite");
  // A fit may stop early but must never end worse than it started.
  if (r.chi_square > r.initial_chi_square) Fail("chi-square above the start's");
  // Singular curvature is the one fitted status that excuses missing standard errors and
  // intervals.
  if (r.status != FitStatus::singular_curvature) {
    for (std::size_t k = 0; k < 4; ++k) {
      if (!std::isfinite(r.standard_errors[k]) || r.standard_errors[k] < 0) {
        Fail("standard error not finite without a status saying why");
      }
      if (!std::isfinite(r.ci_lower[k]) || !std::isfinite(r.ci_upper[k])) {
        // t * se may overflow only for a finite but enormous se
        if (std::isfinite(r.standard_errors[k]) && r.standard_errors[k] < 1e300)
          Fail("interval not finite");
      }
    }
  }
  // Infinite values pass this check; only NaN is refused.
  const double stats[] = {r.reduced_chi_square, r.r_squared, r.adjusted_r_squared,
                          r.chi_square_pvalue};
  for (double v : stats)
    if (std::isnan(v)) Fail("NaN statistic in a fitted result");
  if (std::isnan(r.aic) || std::isnan(r.bic)) Fail("NaN information criterion");
  if (r.residuals.size() != r.points) Fail("residual count");
  // Points used = free parameters + degrees of freedom, so 10 points with one parameter fixed
  // leave 3 free and 7 degrees of freedom.
  if (r.degrees_of_freedom + r.free_parameters != r.points) Fail("degrees of freedom");
  if (r.iterations > o.max_iterations) Fail("iteration count above the limit");
}

// The caller owns sigma, so the weights live as long as the returned options even if those only
// refer to them. n must be the number of x values, because one weight is drawn for each.
FitOptions DecodeOptions(zel_fuzz::FuzzInput& in, std::vector<double>& sigma, std::size_t n) {
  FitOptions o;
  if (in.Bool()) {
    sigma.clear();
    for (std::size_t i = 0; i < n; ++i)
      sigma.push_back(in.Bool() ? in.Finite(0.01, 10) : in.Double());
    o.sigma = sigma;
  }
  o.absolute_sigma = in.Bool();
  if (in.Bool()) {
    std::array<double, 4> p0{};
    for (double& v : p0)
      v = in.Bool() ? in.Finite(-10, 10) : in.Double();
    o.p0 = p0;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    // Three zero bits out of eight possible patterns fix a parameter, and two zero bits out of
    // four set a bound. The two bounds are drawn independently, so they may be crossed or NaN.
    o.fixed[k] = (in.Byte() & 7) == 0;
    if ((in.Byte() & 3) == 0) o.lower[k] = in.Double();
    if ((in.Byte() & 3) == 0) o.upper[k] = in.Double();
  }
  // The limit starts at 1, so zero iterations are not tried here.
  o.max_iterations = in.Int32(1, 300);
  if (in.Bool()) o.xtol = in.Double();
  if (in.Bool()) o.nan_policy = zel::fit::NanPolicy::omit;
  return o;
}

void OneFit(zel_fuzz::FuzzInput& in) {
  const auto model = in.Bool() ? zel::fit::Model::boltzmann : zel::fit::Model::logistic;
  const std::size_t n = static_cast<std::size_t>(in.Int(0, 40));
  std::vector<double> x;
  std::vector<double> y;
  const bool smooth = in.Bool();
  for (std::size_t i = 0; i < n; ++i) {
    // The smooth grid 0.5, 1.5, 2.5 and so on stays positive, for the logistic model's sake too.
    const double xi = smooth ? 0.5 + static_cast<double>(i) : in.Double();
    x.push_back(xi);
    // The smooth curve rises from 1 to 4 about x = 10 with width 2, so it is 2.5 at the centre,
    // before noise of up to 0.1.
    y.push_back(smooth && in.Bool() ? 1 + 3 / (1 + std::exp(-(xi - 10) / 2)) + in.Finite(-0.1, 0.1)
                                    : in.Double());
  }
  std::vector<double> sigma;
  const FitOptions o = DecodeOptions(in, sigma, n);
  FitResult r;
  if (DocumentedModern([&] { r = zel::fit::fit(model, x, y, o); })) {
    CheckResult(r, o);
    // Prediction and effective x are tried only on converged fits with usable curvature; they may
    // still refuse, and their values are not checked.
    if (zel::fit::converged(r.status) && r.status != FitStatus::singular_curvature) {
      std::vector<double> probe = {smooth ? 5.0 : 1.0};
      (void)DocumentedModern([&] { (void)r.predict(probe, zel::fit::Band::prediction); });
      (void)DocumentedModern([&] { (void)r.effective_x(in.Finite(0.01, 0.99)); });
    }
  }
}

void Many(zel_fuzz::FuzzInput& in) {
  const auto model = in.Bool() ? zel::fit::Model::boltzmann : zel::fit::Model::logistic;
  const std::size_t rows = static_cast<std::size_t>(in.Int(0, 12));
  const std::size_t cols = static_cast<std::size_t>(in.Int(0, 16));
  std::vector<double> x;
  for (std::size_t c = 0; c < cols; ++c)
    x.push_back(in.Bool() ? 0.5 + static_cast<double>(c) : in.Double());
  std::vector<double> Y;
  // Y is stored row by row, and i % cols finds the matching x: with 16 columns, i = 35 is row 2,
  // column 3. With no columns the loop does not run, so there is no division by zero.
  for (std::size_t i = 0; i < rows * cols; ++i) {
    const double xi = x[i % cols];
    Y.push_back((in.Byte() & 7) == 0
                    ? std::nan("")
                    : (in.Bool() ? 1 + 3 / (1 + std::exp(-(xi - 6) / 1.5)) : in.Double()));
  }
  std::vector<double> sigma;
  // One set of weights, one per column, serves all rows.
  FitOptions o = DecodeOptions(in, sigma, cols);
  // This overrides the decoded policy, because about one value in eight is made NaN on purpose and
  // should be dropped, not end the row's fit.
  o.nan_policy = zel::fit::NanPolicy::omit;
  const unsigned threads = static_cast<unsigned>(in.Int(1, 6));
  zel::fit::FitManyResult all;
  if (!DocumentedModern([&] {
        all = zel::fit::fit_many(model, x, Y, rows, cols, o,
                                 {.threads = threads, .progress = {}, .cancel = nullptr});
      })) {
    return;
  }
  if (all.size() != rows) Fail("fit_many result count");
  for (std::size_t r = 0; r < rows; ++r) {
    const FitResult row = all[r];
    CheckResult(row, o);
    // Row r starts at r * cols, the same layout used to fill Y.
    const auto yr = std::span<const double>(Y).subspan(r * cols, cols);
    FitResult one;
    const bool ok = DocumentedModern([&] { one = zel::fit::fit(model, x, yr, o); });
    // The batch reports a failed row through its status, while the single fit throws, so the two
    // are matched here. Cancelled is not listed because no cancel flag was passed.
    const bool fitted = row.status != FitStatus::non_finite_data &&
                        row.status != FitStatus::too_few_points &&
                        row.status != FitStatus::invalid_start;
    if (ok != fitted) Fail("fit_many row fitted where fit throws, or the reverse");
    // A row that neither call could fit has no numbers to compare.
    if (!ok) continue;
    if (one.status != row.status || one.iterations != row.iterations ||
        one.message != row.message)
      Fail("fit_many status differs");
    for (std::size_t k = 0; k < 4; ++k)
      if (!Same(one.parameters[k], row.parameters[k])) Fail("fit_many bits differ from fit");
    // The covariance is a 4 by 4 matrix stored flat, hence 16 entries.
    for (std::size_t k = 0; k < 16; ++k)
      if (!Same(one.covariance[k], row.covariance[k])) Fail("fit_many covariance differs");
    if (!Same(one.chi_square, row.chi_square)) Fail("fit_many chi-square differs");
    if (one.residuals.size() != row.residuals.size()) Fail("fit_many residual count differs");
    for (std::size_t i = 0; i < one.residuals.size(); ++i)
      if (!Same(one.residuals[i], row.residuals[i])) Fail("fit_many residuals differ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  // The first draw selects the path, and each input runs just one of them.
  if (in.Bool()) {
    OneFit(in);
  } else {
    Many(in);
  }
  return 0;
}
