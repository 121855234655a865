#include "zel/core/internal/distributions.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "zel/core/numeric_error.hpp"

namespace zel::detail {
namespace {

namespace bm = boost::math;

// Double promoted to long double (Boost's default) keeps the tails within a few ulp. An
// intermediate overflow is ignored: the upper tail of chi-square for many degrees of freedom and
// a small statistic passes through a Gamma function beyond the range although the tail itself is
// 1 to the last digit. Every other error is thrown and becomes numeric_error below, as does a
// result that is not finite.
using Policy = bm::policies::policy<bm::policies::overflow_error<bm::policies::ignore_error>>;
// The same in double alone: the upper tail of chi-square falls back on it where the extended
// evaluation gives no finite value (a long double no wider than double).
using DoublePolicy = bm::policies::policy<bm::policies::promote_double<false>,
                                          bm::policies::overflow_error<bm::policies::ignore_error>>;

[[noreturn]] void Fail(const char* fn, const char* what, double a, double b, double c,
                       const char* why) {
  char buffer[320];
  std::snprintf(buffer, sizeof buffer, "%s: %s(%.17g, %.17g, %.17g) failed: %s", fn, what, a, b, c,
                why);
  throw numeric_error(buffer);
}

template <class F>
double Guard(const char* fn, const char* what, double a, double b, double c, F f) {
  double v = 0;
  try {
    v = f();
  } catch (const std::exception& e) {
    Fail(fn, what, a, b, c, e.what());
  }
  if (!std::isfinite(v)) Fail(fn, what, a, b, c, "the result is not finite");
  return v;
}

void CheckProbability(const char* fn, const char* what, double p, double a, double b) {
  if (!(p > 0 && p < 1)) Fail(fn, what, p, a, b, "the probability must lie in (0, 1)");
}

}  // namespace

double student_t_upper(const char* fn, double t, double dof) {
  if (std::isnan(t)) return 0.5;
  if (std::isinf(t)) return t > 0 ? 0.0 : 1.0;
  return Guard(fn, "student_t_upper", t, dof, 0, [&] {
    const bm::students_t_distribution<double, Policy> dist(dof);
    return bm::cdf(bm::complement(dist, t));
  });
}

double student_t_two_sided(const char* fn, double t, double dof) {
  if (std::isnan(t)) return 1.0;
  return 2 * student_t_upper(fn, std::fabs(t), dof);
}

double student_t_upper_quantile(const char* fn, double p, double dof) {
  CheckProbability(fn, "student_t_upper_quantile", p, dof, 0);
  return Guard(fn, "student_t_upper_quantile", p, dof, 0, [&] {
    const bm::students_t_distribution<double, Policy> dist(dof);
    return bm::quantile(bm::complement(dist, p));
  });
}

double fisher_f_upper(const char* fn, double f, double d1, double d2) {
  if (std::isinf(f) && f > 0) return 0.0;
  if (!(f > 0)) return 1.0;
  return Guard(fn, "fisher_f_upper", f, d1, d2, [&] {
    const bm::fisher_f_distribution<double, Policy> dist(d1, d2);
    return bm::cdf(bm::complement(dist, f));
  });
}

double fisher_f_upper_quantile(const char* fn, double p, double d1, double d2) {
  CheckProbability(fn, "fisher_f_upper_quantile", p, d1, d2);
  return Guard(fn, "fisher_f_upper_quantile", p, d1, d2, [&] {
    const bm::fisher_f_distribution<double, Policy> dist(d1, d2);
    return bm::quantile(bm::complement(dist, p));
  });
}

double chi_square_upper(const char* fn, double x, double k) {
  if (std::isinf(x) && x > 0) return 0.0;
  if (!(x > 0)) return 1.0;
  return Guard(fn, "chi_square_upper", x, k, 0, [&] {
    const double q = bm::cdf(bm::complement(bm::chi_squared_distribution<double, Policy>(k), x));
    if (std::isfinite(q)) return q;
    return bm::cdf(bm::complement(bm::chi_squared_distribution<double, DoublePolicy>(k), x));
  });
}

double chi_square_upper_quantile(const char* fn, double p, double k) {
  CheckProbability(fn, "chi_square_upper_quantile", p, k, 0);
  return Guard(fn, "chi_square_upper_quantile", p, k, 0, [&] {
    const bm::chi_squared_distribution<double, Policy> dist(k);
    return bm::quantile(bm::complement(dist, p));
  });
}

}  // namespace zel::detail
