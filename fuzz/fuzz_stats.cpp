// Cosinor with random periods, harmonics and weights, and the line fits. Besides "no crash":
// only the documented exceptions, and results without NaN, inside their documented ranges.

#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"

using zel_fuzz::Fail;

using zel_fuzz::DocumentedModern;

namespace {

// Both comparisons are false for NaN, so a NaN p-value is rejected without a separate isnan test.
bool IsProbability(double p) {
  return p >= 0 && p <= 1;
}

// Draws a data set and options, runs the fit, then checks each group of result fields. The order
// of the draws fixes how an input's bytes are interpreted, so moving one changes what a saved
// input exercises.
void Cosinor(zel_fuzz::FuzzInput& in) {
  const std::size_t n = static_cast<std::size_t>(in.Int(0, 60));
  const double period = in.Bool() ? in.Finite(0.5, 48) : in.Double();
  const int harmonics = in.Int32(-1, 6);
  std::vector<double> t;
  std::vector<double> y;
  const bool regular = in.Bool();
  for (std::size_t i = 0; i < n; ++i) {
    // With regular times, a y value from the cosine branch is cos(t) plus noise of at most 0.5;
    // the choice is made per element, so arbitrary doubles can be mixed in.
    t.push_back(regular ? 0.37 * static_cast<double>(i) : in.Double());
    y.push_back(in.Bool() ? std::cos(0.37 * static_cast<double>(i)) + in.Finite(-0.5, 0.5)
                          : in.Double());
  }
  std::vector<double> sigma;
  zel::stats::CosinorOptions o;
  if (in.Bool()) {
    for (std::size_t i = 0; i < n; ++i)
      sigma.push_back(in.Bool() ? in.Finite(0.1, 2) : in.Double());
    o.sigma = sigma;
  }
  if (in.Bool()) o.confidence_level = in.Double();
  zel::stats::CosinorResult r;
  if (!DocumentedModern([&] { r = zel::stats::cosinor(t, y, period, harmonics, o); })) return;
  // One constant plus a cosine and sine pair per harmonic: 2 harmonics give m = 5 and a covariance
  // of 25 entries.
  const std::size_t m = 2 * static_cast<std::size_t>(harmonics) + 1;
  if (r.coefficients.size() != m || r.covariance.size() != m * m) Fail("cosinor sizes");
  // The subtraction is unsigned and would wrap if a fit with n < m were accepted.
  if (r.degrees_of_freedom != n - m) Fail("cosinor degrees of freedom");
  for (std::size_t k = 0; k < m; ++k) {
    // Coefficients must be finite, but standard errors and t values may be infinite; only NaN is
    // refused there.
    if (!std::isfinite(r.coefficients[k]) || std::isnan(r.standard_errors[k]) ||
        std::isnan(r.t_values[k]) || !IsProbability(r.p_values[k])) {
      Fail("cosinor coefficient statistics");
    }
  }
  if (std::isnan(r.f_statistic) || !IsProbability(r.f_pvalue)) Fail("cosinor F test");
  // The negated comparison also catches NaN, and 1e-12 leaves room for rounding just above 1.
  if (!(r.r_squared <= 1 + 1e-12) || std::isnan(r.adjusted_r_squared)) Fail("cosinor R2");
  for (const auto& h : r.harmonics) {
    if (!(h.acrophase_deg > -180 && h.acrophase_deg <= 180)) Fail("acrophase outside (-180, 180]");
    if (!(h.amplitude >= 0) || std::isnan(h.amplitude_se) || std::isnan(h.acrophase_se_deg)) {
      Fail("amplitude or its standard error");
    }
    // Harmonic 2 of a 24-unit period repeats every 12, so its peak must lie in [0, 12).
    if (!(h.peak_time >= 0 && h.peak_time < period / h.order)) Fail("peak time outside its period");
  }
}

// The three vectors are drawn independently, and nothing here makes their lengths agree.
void Lines(zel_fuzz::FuzzInput& in) {
  const std::vector<double> x = in.Doubles(40);
  const std::vector<double> y = in.Doubles(40);
  std::vector<double> sigma = in.Doubles(40);
  const bool weighted = in.Bool();
  if (!weighted) {
    zel::stats::LinregressResult r;
    if (!DocumentedModern([&] { r = zel::stats::linregress(x, y); })) return;
    if (x.size() < 2) Fail("line through fewer than 2 points");
    if (!std::isfinite(r.slope) || !std::isfinite(r.intercept) ||
        !(r.rvalue >= -1 && r.rvalue <= 1) || !IsProbability(r.pvalue) ||
        std::isnan(r.slope_stderr) || std::isnan(r.intercept_stderr)) {
      Fail("linregress fields");
    }
  } else {
    zel::stats::WeightedLinregressResult r;
    // The last flag is drawn inside the lambda, so its byte is read only when the call runs.
    if (!DocumentedModern([&] { r = zel::stats::weighted_linregress(x, y, sigma, in.Bool()); }))
      return;
    if (!std::isfinite(r.slope) || !std::isfinite(r.intercept) ||
        !(r.rvalue >= -1 && r.rvalue <= 1) || !IsProbability(r.pvalue) ||
        std::isnan(r.slope_stderr) || std::isnan(r.intercept_stderr) || std::isnan(r.covariance) ||
        !std::isfinite(r.chi_square)) {
      Fail("weighted line fields");
    }
  }
}

}  // namespace

// The first flag drawn picks the target, and the rest of the input feeds it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  if (in.Bool()) {
    Cosinor(in);
  } else {
    Lines(in);
  }
  return 0;
}
