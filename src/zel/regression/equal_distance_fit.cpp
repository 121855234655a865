#include "zel/regression/equal_distance_fit.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace zel::regression {

namespace {

// Grid position i * dx, with i converted from its unsigned 64-bit count.
inline double grid_x(std::uint64_t i, double dx) {
  return static_cast<double>(i) * dx;
}

// Mean and corrected two-pass deviation sqrt((sum d^2 - (sum d)^2/n)/(n - 1)) of n >= 2
// values value(j), j < n, whose sum is `sum` (already formed, exactly for ints).
template <typename Value>
CMeanStdDev statistics(std::size_t n, double sum, bool withStdDev, Value value) {
  CMeanStdDev r;
  const double count = static_cast<double>(n);
  r.Mean = sum / count;
  if (!withStdDev) return r;
  double sd = 0;
  double sd2 = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double d = value(j) - r.Mean;
    sd = sd + d;
    sd2 = sd2 + d * d;
  }
  r.StdDev = std::sqrt((sd2 - sd * sd / count) / (count - 1));
  return r;
}

// Exact 64-bit sum of n ints; wraps instead of overflowing for sums beyond the int64 range.
std::int64_t integer_sum(const int* data, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t j = 0; j < n; ++j)
    sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(data[j]));
  return static_cast<std::int64_t>(sum);
}

}  // namespace

// Least squares on x_i = i dx: sx = sum x_i, sy = sum y_i, st2 = sum (x_i - sx/n)^2,
// sty = sum (x_i - sx/n) y_i; slope = sty/st2, ordinate = (sy - sx slope)/n.
CFitResult EqualDistanceLinearRegressionFit(const std::vector<double>& Y, double dx,
                                            bool WithStat) {
  CFitResult r;
  const std::size_t count = Y.size();
  if (count < 2) return r;
  const double* y = Y.data();
  const double n = static_cast<double>(count);
  double sx = 0;
  double sy = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    sx = sx + grid_x(i, dx);
    sy = sy + y[i];
  }
  const double sxoss = sx / n;
  double st2 = 0;
  double sty = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const double t = grid_x(i, dx) - sxoss;
    st2 = st2 + t * t;
    sty = sty + t * y[i];
  }
  if (st2 == 0) return r;
  r.Valid = true;
  r.Slope = sty / st2;
  r.Ordinate = (sy - sx * r.Slope) / n;
  if (!WithStat) return r;
  r.SigmaOrdinate = std::sqrt((1 + sx * sx / (n * st2)) / n);
  r.SigmaSlope = std::sqrt(1 / st2);
  double chi2 = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const double e = (y[i] - r.Ordinate) - grid_x(i, dx) * r.Slope;
    chi2 = chi2 + e * e;
  }
  r.chi2 = chi2;
  // Two samples fit exactly: sigmas 0 instead of 0/0.
  const double sigdat = count != 2 ? std::sqrt(chi2 / (n - 2)) : 0;
  r.SigmaSlope = r.SigmaSlope * sigdat;
  r.SigmaOrdinate = r.SigmaOrdinate * sigdat;
  return r;
}

CFitResult EqualDistanceLinearRegressionFitOffset(const std::vector<double>& Y, double x0,
                                                  double dx, bool WithStat) {
  CFitResult r = EqualDistanceLinearRegressionFit(Y, dx, WithStat);
  r.Ordinate = r.Ordinate - x0 * r.Slope;
  return r;
}

namespace {

// Mean and deviation of a whole sequence: Count = n; n = 0 gives zeros, n = 1 the value itself;
// otherwise the mean of `sum` (formed by the caller, exactly for ints) and the deviation of
// value(j) about it.
template <typename T, typename Value>
CMeanStdDev whole_sequence(const std::vector<T>& data, double sum, Value value) {
  const std::size_t n = data.size();
  CMeanStdDev r;
  r.Count = static_cast<int>(n);
  if (n == 0) return r;
  if (n == 1) {
    r.Mean = value(0);
    return r;
  }
  CMeanStdDev s = statistics(n, sum, true, value);
  s.Count = r.Count;
  return s;
}

}  // namespace

CMeanStdDev MeanAndStdDev(const std::vector<double>& data) {
  const double* v = data.data();
  double sum = 0;
  for (std::size_t j = 0; j < data.size(); ++j)
    sum = sum + v[j];
  return whole_sequence(data, sum, [v](std::size_t j) { return v[j]; });
}

CMeanStdDev MeanAndStdDev(const std::vector<int>& data) {
  const int* v = data.data();
  const double sum = static_cast<double>(integer_sum(v, data.size()));
  return whole_sequence(data, sum, [v](std::size_t j) { return static_cast<double>(v[j]); });
}

CMeanStdDev MeanAndStdDevRange(const std::vector<int>& data, int first, int last, bool withStdDev) {
  CMeanStdDev r;
  // last is an exclusive end when it equals the length, else the inclusive last index.
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  const std::int64_t c = last == size ? std::int64_t{last} - first : std::int64_t{last} - first + 1;
  r.Count = static_cast<int>(c);
  if (c <= 0) {
    // Nothing to read: the formulas give Mean = 0/c and StdDev = sqrt((0 - 0/c)/(c - 1)).
    if (c < 0) {
      const double cd = static_cast<double>(c);
      r.Mean = 0 / cd;
      if (withStdDev) r.StdDev = std::sqrt((0 - 0 * 0 / cd) / (cd - 1));
    }
    return r;
  }
  if (first < 0 || first + c > size) {
    throw std::out_of_range("MeanAndStdDevRange: range beyond the data");
  }
  const int* v = data.data() + first;
  const std::size_t n = static_cast<std::size_t>(c);
  if (n == 1) {
    r.Mean = v[0];
    return r;
  }
  const double sum = static_cast<double>(integer_sum(v, n));
  CMeanStdDev s =
      statistics(n, sum, withStdDev, [v](std::size_t j) { return static_cast<double>(v[j]); });
  s.Count = r.Count;
  return s;
}

double SqrtOrZero(double x) {
  return x >= 0 ? std::sqrt(x) : 0;
}

}  // namespace zel::regression
