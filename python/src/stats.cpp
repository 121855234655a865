/// zel.stats: straight-line fits (weighted, unweighted, evenly spaced), moments of a sample,
/// harmonic regression with its report, and the optimal sampling search.

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "binding_support.hpp"
#include "pickling.hpp"
#include "subjects.hpp"
#include "zel/regression/equal_distance_fit.hpp"
#include "zel/stats/linregress.hpp"
#include "zel/stats/moments.hpp"
#include "zel/zel.hpp"

namespace zelpy {

namespace {

using ZelLibNet::CFitResultNet;
using ZelLibNet::CHarmonicRegressionResultNet;
using ZelLibNet::COptimalHarmonicSampling;
using ZelLibNet::CZelFitNet;

/// Result of a straight-line fit y = intercept + slope x.
struct LineFit {
  double intercept = 0;
  double slope = 0;
  double intercept_stderr = 0;
  double slope_stderr = 0;
  // In a weighted fit each squared residual is divided by its sigma squared. For x = 0, 1, 2, 3
  // and y = 1, 3, 5, 7.5 the line is 0.9 + 2.15 x and the squared residuals sum to 0.075; with
  // sigma = 2 for every point chi2 becomes 0.075 / 4 = 0.01875.
  double chi2 = 0;
};

// Gate shared by line_fit and line_fit_even: the five numbers become a LineFit only if each is
// finite; otherwise an arithmetic error names the first offender in table order. Several doubles
// in a row are easy to swap unnoticed, so the parameters, the table and the returned braces all
// keep the member order of LineFit.
LineFit checked(const char* fn, double a, double b, double siga, double sigb, double chi2) {
  const std::array<std::pair<const char*, double>, 5> fields{{{"intercept", a},
                                                              {"slope", b},
                                                              {"intercept_stderr", siga},
                                                              {"slope_stderr", sigb},
                                                              {"chi2", chi2}}};
  for (const auto& [name, value] : fields) {
    if (!std::isfinite(value)) {
      throw_arithmetic_error(std::string(fn) + ": " + name + " is not finite (" +
                             format_double(value) + ")");
    }
  }
  return {a, b, siga, sigb, chi2};
}

// Compares with x[0] exactly, so one differing value is enough, however small the difference. An
// empty x would fall through the loop to the same error, and a NaN would count as spread; line_fit
// therefore runs its finiteness and size checks first.
void require_x_spread(std::span<const double> x, const char* fn) {
  for (double v : x) {
    if (v != x[0]) return;
  }
  throw py::value_error(std::string(fn) + ": x must not be constant (zero spread)");
}

// Three cases leave the checks: no sigma (w empty, unit false), sigma exactly 1 (w empty, unit
// true) and any other sigma (w holds one deviation per point). The final call is chosen from that
// pair of variables, so they must stay consistent with each other.
LineFit line_fit(ArrayLike x_obj, ArrayLike y_obj, ArrayLike sigma_obj) {
  const char* fn = "line_fit";
  DoubleArray x = as_vector(x_obj, fn, "x");
  DoubleArray y = as_vector(y_obj, fn, "y");
  require_same_size(span_of(x), span_of(y), fn, "x", "y");
  require_finite(span_of(x), fn, "x");
  require_finite(span_of(y), fn, "y");
  std::vector<double> w;
  bool unit = false;
  if (!sigma_obj.is_none()) {
    DoubleArray sigma = as_double_array(sigma_obj, fn, "sigma");
    if (sigma.ndim() == 0) {
      const double s = *sigma.data();
      // Written as !(s > 0) rather than s <= 0 so that NaN is refused as well; the isfinite test
      // then removes infinity.
      if (!(s > 0) || !std::isfinite(s)) throw_value_error(fn, "sigma", "positive and finite", s);
      unit = s == 1.0;
      // A scalar stands for the same deviation at every point: sigma = 2 with four points gives w
      // = {2, 2, 2, 2}. For a sigma of 1 no vector is built, and unit alone records that
      // deviations were given.
      if (!unit) w.assign(static_cast<std::size_t>(x.size()), s);
    } else {
      if (sigma.ndim() != 1) throw py::value_error("line_fit: sigma must be a scalar or 1-D");
      require_same_size(span_of(x), span_of(sigma), fn, "x", "sigma");
      for (double s : span_of(sigma)) {
        if (!(s > 0) || !std::isfinite(s)) {
          throw_value_error(fn, "sigma", "positive and finite everywhere", s);
        }
      }
      w.assign(sigma.data(), sigma.data() + sigma.size());
    }
  }
  // An empty w is ambiguous, since it also occurs when sigma is 1, so unit has to be part of this
  // test.
  const bool weighted = unit || !w.empty();
  // Without sigma the standard errors are scaled by sqrt(chi2 / (n - 2)), which two points would
  // turn into a division by zero, hence three. Given deviations need no such estimate, and two
  // points with different x already fix a line.
  require_min_size(span_of(x), weighted ? 2 : 3, fn, "x");
  require_x_spread(span_of(x), fn);
  CFitResultNet r;
  {
    // The arrays are declared before this block and outlive it, so their buffers stay valid while
    // the GIL is released, and their Python references are dropped only once it is held again. The
    // code inside must not touch Python objects; it reads raw data pointers only.
    const ReleaseGilIf release(true);
    const std::vector<double> xv(x.data(), x.data() + x.size());
    const std::vector<double> yv(y.data(), y.data() + y.size());
    // Without sigma the call goes to WeightedLinearRegressionFitNet with an empty w; an empty w is
    // thus the signal for the unweighted fit and not an error. Only a sigma of exactly 1 takes the
    // first branch.
    r = unit ? CZelFitNet::LinearRegressionFit(xv, yv, true)
             : CZelFitNet::WeightedLinearRegressionFitNet(xv, yv, w, true);
  }
  return checked(fn, r.Ordinate, r.Slope, r.SigmaOrdinate, r.SigmaSlope, r.chi2);
}

// The x values are never built: the spacing dx and the origin x0 describe them completely. A
// negative dx is accepted and means that the samples run towards smaller x.
LineFit line_fit_even(ArrayLike y_obj, double dx, double x0, bool with_stat) {
  const char* fn = "line_fit_even";
  DoubleArray y = as_vector(y_obj, fn, "y");
  require_finite(span_of(y), fn, "y");
  require_min_size(span_of(y), 2, fn, "y");
  // A NaN dx would pass the comparison with 0 below, so finiteness is tested separately.
  require_finite(dx, fn, "dx");
  require_finite(x0, fn, "x0");
  if (dx == 0) throw py::value_error("line_fit_even: dx must not be 0");
  CFitResult r;
  {
    const ReleaseGilIf release(true);
    const std::vector<double> yv(y.data(), y.data() + y.size());
    // The offset variant refers the intercept to x = 0 instead of the first sample. For y = 1, 3,
    // 5 with dx = 0.5 the slope is 2 / 0.5 = 4; with x0 = 1 the line passes through 1 at x = 1, so
    // the intercept is 1 - 4 * 1 = -3.
    r = x0 == 0 ? EqualDistanceLinearRegressionFit(yv, dx, with_stat)
                : EqualDistanceLinearRegressionFitOffset(yv, x0, dx, with_stat);
  }
  return checked(fn, r.Ordinate, r.Slope, r.SigmaOrdinate, r.SigmaSlope, r.chi2);
}

/// The six numbers of zel.stats.linregress (slope, intercept, rvalue, pvalue, stderr,
/// intercept_stderr); zel/stats.py wraps them in its LinregressResult.
py::tuple linregress_kernel(ArrayLike x_obj, ArrayLike y_obj, const std::string& alternative) {
  const char* fn = "linregress";
  // The name is matched before the arrays are converted, so a misspelt alternative is reported
  // first. The match is exact and case-sensitive, and the two-sided default set here remains only
  // when the text is literally two-sided.
  zel::stats::Alternative alt = zel::stats::Alternative::TwoSided;
  if (alternative == "less") {
    alt = zel::stats::Alternative::Less;
  } else if (alternative == "greater") {
    alt = zel::stats::Alternative::Greater;
  } else if (alternative != "two-sided") {
    throw py::value_error(
        "linregress: alternative must be 'less', 'greater' or 'two-sided', got '" + alternative +
        "'");
  }
  DoubleArray x = as_vector(x_obj, fn, "x");
  DoubleArray y = as_vector(y_obj, fn, "y");
  zel::stats::LinregressResult r;
  {
    // Short inputs keep the GIL, because handing it over and taking it back costs time that a
    // small sum does not repay. The kernel reads the arrays through spans, without the vector
    // copies that the fits above make.
    const ReleaseGilIf release(static_cast<std::size_t>(x.size()) >= kReleaseGilPoints);
    r = zel::stats::linregress(span_of(x), span_of(y), alt);
  }
  // The caller in Python receives these by position, so a change of order here has to be made
  // there too.
  return py::make_tuple(r.slope, r.intercept, r.rvalue, r.pvalue, r.slope_stderr,
                        r.intercept_stderr);
}

/// Moments of a sample.
struct Moments {
  double mean = 0;
  double adev = 0;
  double sdev = 0;
  // For 1, 2, 3, 4 the mean is 2.5 and the squared deviations sum to 5, so the variance is 5 / 3 =
  // 1.6667 and sdev is its square root, about 1.291.
  double var = 0;
  double skew = 0;
  double kurtosis = 0;
};

Moments moments(ArrayLike data_obj) {
  const char* fn = "moments";
  DoubleArray data = as_vector(data_obj, fn, "data");
  require_finite(span_of(data), fn, "data");
  // Variance divides by n - 1, which is zero for a single value. A sample of equal values passes
  // this check; that case is left to the kernel.
  require_min_size(span_of(data), 2, fn, "data");
  zel::stats::MomentsResult r;
  {
    const ReleaseGilIf release(static_cast<std::size_t>(data.size()) >= kReleaseGilPoints);
    r = zel::stats::moments(span_of(data));
  }
  // Filled by position: the order must follow the members of Moments, in which sdev comes before
  // var.
  return {r.mean, r.adev, r.sdev, r.var, r.skew, r.kurtosis};
}

/// The whole report of a harmonic regression, copied out of the library's result object.
struct HarmonicRegression {
  double period = 0;
  // Coefficient order throughout the report is intercept, sine, cosine. The same index selects the
  // matching standard error, t statistic and p-value, and the matching row and column of cov.
  std::array<double, 3> estimates{};
  std::array<double, 3> std_error{};
  std::array<double, 3> t_statistic{};
  std::array<double, 3> p_value{};
  // The 3 x 3 covariance stored row by row: element (i, j) is at 3 * i + j, so the sine-cosine
  // covariance (1, 2) is at index 5.
  std::array<double, 9> cov{};
  int sample_size = 0;
  double total_sum_of_squares = 0;
  double chi_sqr = 0;
  double f_stat = 0;
  double f_stat_pvalue = 0;
  double amplitude = 0;
  // Taken from the ratio c2 / c1, so the common sign of the two coefficients is lost: c1 = 3, c2 =
  // 4 and c1 = -3, c2 = -4 both give amplitude 5 and atan(4 / 3), about 0.927. To rebuild the
  // fitted curve use the estimates, not amplitude and phase.
  double phase = 0;
  double phase_deg = 0;
  double residual_std_error = 0;
  double r_squared = 0;
  double adj_r_squared = 0;

  // Uses nothing but the stored members, so a report restored from a pickle prints the same table
  // as the original.
  std::string summary() const;
};

std::string HarmonicRegression::summary() const {
  // One buffer is reused for each formatted row, so every row must be appended to s before the
  // next snprintf. A row longer than 159 characters would be cut and lose its newline; widen the
  // buffer when adding long columns.
  char line[160];
  std::string s;
  const std::string rule(66, '=');
  const std::string thin(66, '-');
  s += "Harmonic regression: y ~ c0 + c1 sin(2 pi x/P) + c2 cos(2 pi x/P)\n" + rule + "\n";
  // The next four rows share one layout: a 22-character label, a 14-wide number, three spaces, a
  // 20-character label and a 9-wide number. A changed width has to be changed in all four to keep
  // the columns aligned.
  std::snprintf(line, sizeof line, "%-22s%14.6g   %-20s%9d\n", "Period P:", period,
                "Observations:", sample_size);
  s += line;
  // Three fitted coefficients use up three degrees of freedom, so 24 observations leave 21.
  std::snprintf(line, sizeof line, "%-22s%14.6g   %-20s%9d\n", "R-squared:", r_squared,
                "Df residuals:", sample_size - 3);
  s += line;
  std::snprintf(line, sizeof line, "%-22s%14.6g   %-20s%9.4g\n", "Adj. R-squared:", adj_r_squared,
                "F-statistic:", f_stat);
  s += line;
  std::snprintf(line, sizeof line, "%-22s%14.6g   %-20s%9.3g\n",
                "Residual std. error:", residual_std_error, "Prob (F-statistic):", f_stat_pvalue);
  s += line;
  s += rule + "\n";
  std::snprintf(line, sizeof line, "%-12s%14s%14s%12s%12s\n", "", "coef", "std err", "t", "P>|t|");
  s += line + thin + "\n";
  // Row labels are paired with the arrays by index and so must keep the coefficient order of
  // estimates.
  static constexpr const char* names[] = {"intercept", "sin", "cos"};
  for (std::size_t i = 0; i < 3; ++i) {
    std::snprintf(line, sizeof line, "%-12s%14.6g%14.6g%12.4g%12.3g\n", names[i], estimates[i],
                  std_error[i], t_statistic[i], p_value[i]);
    s += line;
  }
  s += rule + "\n";
  std::snprintf(line, sizeof line,
                "Amplitude: %.6g   Phase: %.6g rad (%.6g deg), in (-90, 90) deg\n", amplitude,
                phase, phase_deg);
  s += line;
  std::snprintf(line, sizeof line, "Chi-square (residual sum of squares): %.6g   Total SS: %.6g\n",
                chi_sqr, total_sum_of_squares);
  return s + line;
}

// Copies everything into plain members, so the report does not depend on the lifetime of r. The
// period is passed separately because the result object is not read for it.
HarmonicRegression report_of(const CHarmonicRegressionResultNet& r, double period, const char* fn) {
  HarmonicRegression h;
  h.period = period;
  for (std::size_t i = 0; i < 3; ++i) {
    h.estimates[i] = r.Estimates[i];
    h.std_error[i] = r.StdError()[i];
    h.t_statistic[i] = r.TStatistic()[i];
    h.p_value[i] = r.PValue()[i];
    for (std::size_t j = 0; j < 3; ++j) {
      h.cov[3 * i + j] = r.CovMatrix(static_cast<int>(i), static_cast<int>(j));
    }
  }
  h.sample_size = r.SampleSize;
  h.total_sum_of_squares = r.TotalSumOfSquares;
  h.chi_sqr = r.ChiSqr;
  h.f_stat = r.FStat;
  h.f_stat_pvalue = r.FStatPValue;
  h.amplitude = r.Amplitude();
  h.phase = r.PhaseInRadian();
  h.phase_deg = r.PhaseInDegree();
  h.residual_std_error = r.ResidualStandardError();
  h.r_squared = r.RSquare();
  // The checks come after the copy because the table below points into h.
  h.adj_r_squared = r.AdjustedRSquare();
  // Every number of the report must be finite: an exact fit, or data that cannot separate the
  // sine and cosine terms, gives infinities or NaN instead.
  struct Field {
    const char* name;
    const double* values;
    std::size_t count;
  };
  // Arrays and single numbers share one loop, a single number being an array of length 1. The
  // order decides which name the error carries: if both t_statistic and f_stat are infinite,
  // t_statistic is reported.
  const Field fields[] = {
      {"estimates", h.estimates.data(), 3},     {"std_error", h.std_error.data(), 3},
      {"t_statistic", h.t_statistic.data(), 3}, {"p_value", h.p_value.data(), 3},
      {"cov_matrix", h.cov.data(), 9},          {"f_stat", &h.f_stat, 1},
      {"f_stat_pvalue", &h.f_stat_pvalue, 1},   {"r_squared", &h.r_squared, 1},
      {"adj_r_squared", &h.adj_r_squared, 1},   {"phase", &h.phase, 1}};
  for (const Field& field : fields) {
    for (std::size_t i = 0; i < field.count; ++i) {
      if (!std::isfinite(field.values[i])) {
        throw_arithmetic_error(std::string(fn) + ": " + field.name +
                               " is not finite (an exact fit, or data that cannot determine "
                               "the sine and cosine terms)");
      }
    }
  }
  return h;
}

HarmonicRegression harmonic_regression(ArrayLike x_obj, ArrayLike y_obj, double period) {
  const char* fn = "harmonic_regression";
  DoubleArray x = as_vector(x_obj, fn, "x");
  DoubleArray y = as_vector(y_obj, fn, "y");
  require_same_size(span_of(x), span_of(y), fn, "x", "y");
  require_finite(span_of(x), fn, "x");
  require_finite(span_of(y), fn, "y");
  // Three coefficients are fitted, so the fourth point is the first that leaves a residual degree
  // of freedom (n - 3 = 1) for the error estimates.
  require_min_size(span_of(x), 4, fn, "x");
  if (!(period > 0) || !std::isfinite(period)) {
    throw_value_error(fn, "period", "positive and finite", period);
  }
  // Keeps three times the length within a 32-bit int: the limit is 715827882, and 3 * 715827882 =
  // 2147483646, just under INT32_MAX. It also makes the length fit the int sample_size.
  if (x.size() > INT32_MAX / 3) throw py::value_error("harmonic_regression: x is too long");
  // Declared after x and y on purpose of lifetime: locals are destroyed in reverse order, so the
  // GIL is taken back before the two arrays give up their Python references.
  const ReleaseGilIf release(true);
  const std::vector<double> xv(x.data(), x.data() + x.size());
  const std::vector<double> yv(y.data(), y.data() + y.size());
  const auto r = CZelFitNet::HarmonicRegression(xv, yv, period);
  return report_of(r, period, fn);
}

// Here the sample index is the x coordinate, so only y is passed and the period is a whole number
// of samples, at least 2. Apart from that the limits are those of harmonic_regression.
HarmonicRegression harmonic_regression_sampled(ArrayLike y_obj, IntArg period_obj) {
  const char* fn = "harmonic_regression_sampled";
  DoubleArray y = as_vector(y_obj, fn, "y");
  require_finite(span_of(y), fn, "y");
  require_min_size(span_of(y), 4, fn, "y");
  const int period = as_int32(period_obj, 2, INT32_MAX, fn, "period");
  if (y.size() > INT32_MAX / 3) throw py::value_error("harmonic_regression_sampled: y is too long");
  const ReleaseGilIf release(true);
  const std::vector<double> yv(y.data(), y.data() + y.size());
  const auto r = CZelFitNet::HarmonicRegressionForSampledSignal(yv, period);
  // The int period widens to the double that report_of stores; a double holds every 32-bit integer
  // exactly.
  return report_of(r, period, fn);
}

/// Kept sample positions of one cycle of baseline + amplitude sin(x + phase).
struct OptimalSampling {
  // Parallel to y: position x[i] belongs to value y[i], so both vectors must have the same length.
  std::vector<double> x;
  std::vector<double> y;
  double amplitude = 0;
  double phase = 0;
  double baseline = 0;
  double precision = 0;
};

OptimalSampling optimal_sampling(double amplitude, double phase, double baseline, double precision,
                                 IntArg base_obj) {
  const char* fn = "optimal_sampling";
  require_finite(amplitude, fn, "amplitude");
  require_finite(phase, fn, "phase");
  require_finite(baseline, fn, "baseline");
  if (!(precision > 0) || !std::isfinite(precision)) {
    throw_value_error(fn, "precision", "positive and finite", precision);
  }
  // The upper limit of 2^24 = 16777216 intervals bounds the memory and time spent on the starting
  // grid before any point is dropped.
  const int base = as_int32(base_obj, 3, std::int64_t{1} << 24, fn, "base_sampling");
  const ReleaseGilIf release(true);
  auto s =
      COptimalHarmonicSampling::FindOptimalSampling(amplitude, phase, baseline, precision, base);
  // Finite arguments can still overflow in the sum: amplitude 1e308 on a baseline of 1e308 reaches
  // 2e308 at the crest, beyond the largest double of about 1.8e308.
  require_finite_result(s.Y, fn, "y");
  // The vectors are moved because s is discarded here and they may hold millions of points. The
  // order follows the members of OptimalSampling.
  return {std::move(s.X), std::move(s.Y), s.Amplitude(), s.Phase(), s.Baseline(), s.Precision()};
}

std::string repr_line_fit(const LineFit& f) {
  return "LineFit(intercept=" + format_double(f.intercept) + ", slope=" + format_double(f.slope) +
         ", intercept_stderr=" + format_double(f.intercept_stderr) +
         ", slope_stderr=" + format_double(f.slope_stderr) + ", chi2=" + format_double(f.chi2) +
         ")";
}

py::array_t<double> array3(const std::array<double, 3>& a) {
  return to_array(std::span(a));
}

}  // namespace

void init_stats(py::module_& m) {
  // Returns a plain tuple and so needs no bound class. The alternative has no default at this
  // level; the Python wrapper must pass it.
  m.def("_linregress", &linregress_kernel, py::arg("x"), py::arg("y"), py::arg("alternative"),
        "The numbers of linregress as a tuple (the kernel of zel.stats.linregress).");
  // Each result class is registered before the functions that return it, so that pybind11 can
  // write its Python name into their signatures. The members are read-only from Python.
  py::class_<LineFit>(m, "LineFit", "Straight-line fit y = intercept + slope * x.")
      .def_readonly("intercept", &LineFit::intercept)
      .def_readonly("slope", &LineFit::slope)
      .def_readonly("intercept_stderr", &LineFit::intercept_stderr,
                    "Standard error of the intercept.")
      .def_readonly("slope_stderr", &LineFit::slope_stderr, "Standard error of the slope.")
      .def_readonly("chi2", &LineFit::chi2,
                    "Sum of squared residuals, each divided by its sigma squared when weighted.")
      .def("__repr__", &repr_line_fit);

  // The default None arrives in line_fit as a handle, where is_none() selects the unweighted fit.
  m.def("line_fit", &line_fit, py::arg("x"), py::arg("y"), py::arg("sigma") = py::none(),
        R"doc(Least-squares straight line y = intercept + slope * x.

Parameters
----------
x, y : array_like
    1-D, same length, finite; x not constant.
sigma : float or array_like, optional
    Standard deviations of the y values (positive): the weighted fit, whose standard errors are
    those of the given deviations. Without sigma the fit is unweighted and the standard errors
    are scaled by the residual scatter sqrt(chi2 / (n - 2)) (at least 3 points).

Returns
-------
LineFit
    intercept, slope, intercept_stderr, slope_stderr, chi2.

Raises
------
ValueError
    For invalid arguments.
ArithmeticError
    When a result is not finite.

Examples
--------
>>> import zel.stats
>>> fit = zel.stats.line_fit([0, 1, 2, 3], [1, 3, 5, 7.5])
>>> round(fit.slope, 2)
2.15
)doc");
  m.def("line_fit_even", &line_fit_even, py::arg("y"), py::arg("dx") = 1.0, py::arg("x0") = 0.0,
        py::arg("with_stat") = true,
        R"doc(Unweighted straight line through evenly spaced samples y[i] at x = x0 + i * dx.

Parameters
----------
y : array_like
    1-D, at least 2 values, finite.
dx : float
    Spacing (non-zero).
x0 : float
    Position of y[0]; the intercept is moved to x = 0, intercept_stderr stays that at x0.
with_stat : bool
    Without it only intercept and slope are computed (the other fields are 0).

Returns
-------
LineFit
    Standard errors scaled by sqrt(chi2 / (n - 2)), 0 for two samples.

Examples
--------
>>> import zel.stats
>>> zel.stats.line_fit_even([1.0, 3.0, 5.0], dx=0.5).slope
4.0
)doc");

  py::class_<Moments>(m, "Moments", "Moments of a sample.")
      .def_readonly("mean", &Moments::mean)
      .def_readonly("adev", &Moments::adev, "Mean absolute deviation.")
      .def_readonly("sdev", &Moments::sdev, "Standard deviation (n - 1 denominator).")
      .def_readonly("var", &Moments::var, "Variance (n - 1 denominator).")
      .def_readonly("skew", &Moments::skew)
      .def_readonly("kurtosis", &Moments::kurtosis, "Excess kurtosis.")
      .def("__repr__", [](const Moments& s) {
        return "Moments(mean=" + format_double(s.mean) + ", adev=" + format_double(s.adev) +
               ", sdev=" + format_double(s.sdev) + ", var=" + format_double(s.var) +
               ", skew=" + format_double(s.skew) + ", kurtosis=" + format_double(s.kurtosis) + ")";
      });
  m.def("moments", &moments, py::arg("data"),
        R"doc(Mean, mean absolute deviation, standard deviation, variance, skewness and excess
kurtosis of a sample.

The mean is corrected by the pairwise sum of the deviations from a first mean, and the sums of
powers are pairwise over the deviations from the corrected mean, so the moments keep their
digits whatever the offset of the data relative to its spread.

Raises
------
ValueError
    For fewer than 2 values or non-finite data.
ArithmeticError
    For a sample without variance (no skewness or kurtosis), or when a sum overflows.

Examples
--------
>>> import zel.stats
>>> zel.stats.moments([1.0, 2.0, 3.0, 4.0]).var
1.6666666666666667
)doc");

  py::class_<HarmonicRegression>(m, "HarmonicRegression",
                                 "Report of y ~ c0 + c1 sin(2 pi x/P) + c2 cos(2 pi x/P).")
      .def_readonly("period", &HarmonicRegression::period)
      .def_property_readonly(
          "estimates", [](const HarmonicRegression& h) { return array3(h.estimates); },
          "[c0, c1, c2]: intercept, sine and cosine coefficients.")
      .def_property_readonly("intercept",
                             [](const HarmonicRegression& h) { return h.estimates[0]; })
      .def_property_readonly("sin_coeff",
                             [](const HarmonicRegression& h) { return h.estimates[1]; })
      .def_property_readonly("cos_coeff",
                             [](const HarmonicRegression& h) { return h.estimates[2]; })
      .def_property_readonly("std_error",
                             [](const HarmonicRegression& h) { return array3(h.std_error); })
      .def_property_readonly("t_statistic",
                             [](const HarmonicRegression& h) { return array3(h.t_statistic); })
      .def_property_readonly(
          "p_value", [](const HarmonicRegression& h) { return array3(h.p_value); },
          "Two-sided p-values of the t statistics (n - 3 degrees of freedom).")
      .def_property_readonly(
          "cov_matrix",
          [](const HarmonicRegression& h) {
            // A new array for each access, so changing it in Python does not alter the report.
            // NumPy's default C order matches the row-by-row layout of cov, which is why a flat
            // copy is enough.
            py::array_t<double> c({3, 3});
            std::copy(h.cov.begin(), h.cov.end(), c.mutable_data());
            return c;
          },
          "3 x 3 estimated covariance of the coefficients.")
      .def_readonly("sample_size", &HarmonicRegression::sample_size)
      .def_readonly("total_sum_of_squares", &HarmonicRegression::total_sum_of_squares)
      .def_readonly("chi_sqr", &HarmonicRegression::chi_sqr, "Residual sum of squares.")
      .def_readonly("f_stat", &HarmonicRegression::f_stat,
                    "F statistic of the two harmonic terms (2 and n - 3 degrees of freedom).")
      .def_readonly("f_stat_pvalue", &HarmonicRegression::f_stat_pvalue)
      .def_readonly("amplitude", &HarmonicRegression::amplitude, "sqrt(c1^2 + c2^2).")
      .def_readonly("phase", &HarmonicRegression::phase,
                    "atan(c2 / c1) in radians, folded into (-pi/2, pi/2).")
      .def_readonly("phase_deg", &HarmonicRegression::phase_deg)
      .def_readonly("residual_std_error", &HarmonicRegression::residual_std_error)
      .def_readonly("r_squared", &HarmonicRegression::r_squared)
      .def_readonly("adj_r_squared", &HarmonicRegression::adj_r_squared)
      .def("summary", &HarmonicRegression::summary, "The report as a regression table.")
      .def("__repr__", [](const HarmonicRegression& h) {
        return "HarmonicRegression(estimates=[" + format_double(h.estimates[0]) + ", " +
               format_double(h.estimates[1]) + ", " + format_double(h.estimates[2]) +
               "], r_squared=" + format_double(h.r_squared) +
               ", f_stat=" + format_double(h.f_stat) +
               ", sample_size=" + std::to_string(h.sample_size) + ")";
      });
  m.def("harmonic_regression", &harmonic_regression, py::arg("x"), py::arg("y"), py::arg("period"),
        R"doc(Fits y ~ c0 + c1 sin(2 pi x/P) + c2 cos(2 pi x/P) and reports its statistics.

Parameters
----------
x, y : array_like
    1-D, same length (at least 4), finite.
period : float
    The period P in the units of x (positive).

Returns
-------
HarmonicRegression
    estimates, std_error, t_statistic, p_value, cov_matrix, sample_size, total_sum_of_squares,
    chi_sqr, f_stat, f_stat_pvalue, amplitude, phase, phase_deg, residual_std_error, r_squared,
    adj_r_squared, and summary().

Raises
------
ValueError
    For invalid arguments.
ArithmeticError
    With the kernel's message (for example y without variance), or when a statistic is not
    finite (an exact fit).

Examples
--------
>>> import numpy as np, zel.stats
>>> x = np.arange(24.0)
>>> y = 2 + 3 * np.sin(2 * np.pi * x / 12 + 0.5) + 0.1 * np.cos(7 * x)
>>> round(zel.stats.harmonic_regression(x, y, 12.0).amplitude, 1)
3.0
)doc");
  m.def("harmonic_regression_sampled", &harmonic_regression_sampled, py::arg("y"),
        py::arg("period"),
        R"doc(harmonic_regression of samples at x = 0, 1, 2, ... with an integer period in samples.

Examples
--------
>>> import numpy as np, zel.stats
>>> y = 1 + np.cos(2 * np.pi * np.arange(40) / 8) + 0.01 * np.sin(np.arange(40.0) ** 2)
>>> round(zel.stats.harmonic_regression_sampled(y, 8).cos_coeff, 2)
1.0
)doc");

  py::class_<OptimalSampling>(m, "OptimalSampling", "Thinned sample positions of one cycle.")
      .def_property_readonly(
          "x", [](const OptimalSampling& s) { return to_array(s.x); },
          "Kept positions in radians, ascending from 0 to 2 pi.")
      .def_property_readonly(
          "y", [](const OptimalSampling& s) { return to_array(s.y); },
          "baseline + amplitude sin(x + phase) at the kept positions.")
      .def_readonly("amplitude", &OptimalSampling::amplitude)
      .def_readonly("phase", &OptimalSampling::phase)
      .def_readonly("baseline", &OptimalSampling::baseline)
      .def_readonly("precision", &OptimalSampling::precision)
      .def("__repr__", [](const OptimalSampling& s) {
        // Shows the number of kept points instead of the points themselves, which could be very
        // many.
        return "OptimalSampling(points=" + std::to_string(s.x.size()) +
               ", amplitude=" + format_double(s.amplitude) + ", phase=" + format_double(s.phase) +
               ", baseline=" + format_double(s.baseline) +
               ", precision=" + format_double(s.precision) + ")";
      });
  m.def("optimal_sampling", &optimal_sampling, py::arg("amplitude"), py::arg("phase"),
        py::arg("baseline"), py::arg("precision"), py::arg("base_sampling"),
        R"doc(Sparse sample positions over one cycle of baseline + amplitude sin(x + phase).

A uniform grid of base_sampling intervals over [0, 2 pi] is thinned: passes drop each middle
point of a window of three whose deviation from the chord of its neighbours is below precision,
until a pass drops nothing.

Parameters
----------
amplitude, phase, baseline : float
    The sinusoid (phase in radians), finite.
precision : float
    Largest deviation from straight-line interpolation (positive).
base_sampling : int
    Intervals of the starting grid, in [3, 2**24].

Returns
-------
OptimalSampling
    x, y and the arguments.

Examples
--------
>>> import zel.stats
>>> s = zel.stats.optimal_sampling(1.0, 0.0, 0.0, 0.01, 64)
>>> s.x[0], round(float(s.x[-1]), 6)
(0.0, 6.283185)
)doc");

  // Pickling and copying of the results.
  auto line_fit_class = bound_class<LineFit>(m, "LineFit");
  // The state is positional. The values written by make_state, the count given to StateReader and
  // the order of the reads must agree, so a new member of LineFit has to be added in all three
  // places.
  line_fit_class.def(py::pickle(
      [](const LineFit& f) {
        return make_state(f.intercept, f.slope, f.intercept_stderr, f.slope_stderr, f.chi2);
      },
      [](const py::tuple& t) {
        StateReader s(t, "LineFit", 5);
        LineFit f;
        // The pointers are visited in the order listed, so each next() fills the member that was
        // written at the same position.
        for (double* v : {&f.intercept, &f.slope, &f.intercept_stderr, &f.slope_stderr, &f.chi2})
          *v = s.next<double>();
        return f;
      }));
  add_copying(line_fit_class);

  auto moments_class = bound_class<Moments>(m, "Moments");
  moments_class.def(py::pickle(
      [](const Moments& r) {
        return make_state(r.mean, r.adev, r.sdev, r.var, r.skew, r.kurtosis);
      },
      [](const py::tuple& t) {
        StateReader s(t, "Moments", 6);
        Moments r;
        // All six members are doubles, so a swapped pair would load without an error and exchange,
        // say, sdev and var; keep this list identical to the one in make_state.
        for (double* v : {&r.mean, &r.adev, &r.sdev, &r.var, &r.skew, &r.kurtosis})
          *v = s.next<double>();
        return r;
      }));
  add_copying(moments_class);

  auto harmonic_class = bound_class<HarmonicRegression>(m, "HarmonicRegression");
  harmonic_class.def(py::pickle(
      [](const HarmonicRegression& h) {
        return make_state(h.period, floats(h.estimates), floats(h.std_error), floats(h.t_statistic),
                          floats(h.p_value), floats(h.cov), h.sample_size, h.total_sum_of_squares,
                          h.chi_sqr, h.f_stat, h.f_stat_pvalue, h.amplitude, h.phase, h.phase_deg,
                          h.residual_std_error, h.r_squared, h.adj_r_squared);
      },
      [](const py::tuple& t) {
        // The count is period, five arrays, sample_size and ten more doubles: 1 + 5 + 1 + 10 = 17.
        // An array counts as one entry whatever its length.
        StateReader s(t, "HarmonicRegression", 17);
        HarmonicRegression h;
        h.period = s.next<double>();
        h.estimates = s.next_array<3>();
        h.std_error = s.next_array<3>();
        h.t_statistic = s.next_array<3>();
        h.p_value = s.next_array<3>();
        h.cov = s.next_array<9>();
        // Read on its own because it is the only int; it sits between the arrays and the remaining
        // doubles, exactly where make_state put it.
        h.sample_size = s.next<int>();
        for (double* v :
             {&h.total_sum_of_squares, &h.chi_sqr, &h.f_stat, &h.f_stat_pvalue, &h.amplitude,
              &h.phase, &h.phase_deg, &h.residual_std_error, &h.r_squared, &h.adj_r_squared})
          *v = s.next<double>();
        // The numbers are restored as stored; nothing is fitted again and the finiteness checks of
        // report_of are not repeated.
        return h;
      }));
  add_copying(harmonic_class);

  auto sampling_class = bound_class<OptimalSampling>(m, "OptimalSampling");
  sampling_class.def(py::pickle(
      [](const OptimalSampling& o) {
        return make_state(to_array(o.x), to_array(o.y), o.amplitude, o.phase, o.baseline,
                          o.precision);
      },
      [](const py::tuple& t) {
        StateReader s(t, "OptimalSampling", 6);
        OptimalSampling o;
        o.x = s.next_doubles();
        o.y = s.next_doubles();
        // The entry count says nothing about the lengths of the two arrays, so the pairing of x
        // and y is checked here before the object is handed out.
        if (o.x.size() != o.y.size()) s.fail("has x and y of different lengths");
        for (double* v : {&o.amplitude, &o.phase, &o.baseline, &o.precision})
          *v = s.next<double>();
        return o;
      }));
  add_copying(sampling_class);
}

}  // namespace zelpy
