/*
 * Tail probabilities are taken through Boost's complement instead of being formed as 1 minus a
 * cdf, which would round tiny p-values to 0. NaN and infinite statistics are answered before a
 * distribution object is built.
 */
#include "zel/stats/internal/distributions.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

namespace zel::stats::internal {

double StudentTwoSided(double t, double dof) {
  if (std::isnan(t)) return 1.0;
  const double at = std::fabs(t);
  if (std::isinf(at)) return 0.0;
  const boost::math::students_t_distribution<double> dist(dof);
  return 2 * boost::math::cdf(boost::math::complement(dist, at));
}

double StudentQuantile(double q, double dof) {
  const boost::math::students_t_distribution<double> dist(dof);
  return boost::math::quantile(dist, q);
}

double FisherUpper(double f, double d1, double d2) {
  if (std::isinf(f)) return 0.0;
  if (!(f > 0)) return 1.0;
  const boost::math::fisher_f_distribution<double> dist(d1, d2);
  return boost::math::cdf(boost::math::complement(dist, f));
}

// Text beyond 255 characters is cut, because vsnprintf writes at most the buffer size including
// the terminating NUL.
std::string Format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

}  // namespace zel::stats::internal
