/*
 * Fits a constant, a sine and a cosine of one period by least squares and turns the result into a
 * regression report. The samples are copied into library vectors and fitted with unit deviations;
 * svdvar then reads the v and w that svdfit left behind, so it has to run after the fit. The
 * statistics come last, from the scaled covariance.
 */
#include "support/reference/harmonic_regression.hpp"

#include <cmath>
#include <limits>

#include "support/reference/harmonic_svdfit.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/regression/moment.hpp"
#include "zel/regression/special_functions.hpp"

namespace zel_test::reference {

HarmonicRegressionReport HarmonicRegression(const std::vector<double>& X,
                                            const std::vector<double>& Y, double period) {
  const int n = static_cast<int>(X.size());
  ZELVec<double> x(n), y(n), sig(n), a(3), w(3);
  ZELMat<double> v(3, 3), cvm(3, 3);
  for (int i = 0; i < n; ++i) {
    x[i] = X[static_cast<std::size_t>(i)];
    y[i] = Y[static_cast<std::size_t>(i)];
    sig[i] = 1.0;
  }
  double ave = 0, adev = 0, sdev = 0, var = 0, skew = 0, curt = 0;
  ZEL::moment(y, ave, adev, sdev, var, skew, curt);

  ZELMat<double> u(n, 3);
  TrigonometricBasis basis(period);
  double chisq = 0;
  svdfit(x, y, sig, a, u, v, w, chisq, basis);
  svdvar(v, w, cvm);

  HarmonicRegressionReport r;
  r.sample_size = n;
  r.total_sum_of_squares = static_cast<double>(n - 1) * var;
  r.chi_sqr = chisq;
  // Three coefficients leave n - 3 degrees of freedom: n = 10 gives nu = 7, and the covariance is
  // scaled by chisq / 7 because unit sigmas carry no noise level.
  const double nu = static_cast<double>(n - 3);
  for (int i = 0; i < 3; ++i) {
    r.estimates[i] = a[i];
    for (int j = 0; j < 3; ++j)
      r.cov_matrix[i][j] = cvm[i][j] * (chisq / nu);
  }
  for (int i = 0; i < 3; ++i) {
    r.std_error[i] = std::sqrt(r.cov_matrix[i][i]);
    if (r.std_error[i] > 0) {
      r.t_statistic[i] = r.estimates[i] / r.std_error[i];
      const double t2 = r.t_statistic[i] * r.t_statistic[i];
      r.p_value[i] = ZEL::betai(nu * 0.5, 0.5, nu / (nu + t2));
    } else {
      // A NaN error also fails the test above and lands here. The infinity is positive whatever
      // the sign of the estimate.
      r.t_statistic[i] = std::numeric_limits<double>::infinity();
      r.p_value[i] = 0;
    }
  }
  r.f_stat = (r.total_sum_of_squares / r.chi_sqr - 1.0) * (nu * 0.5);
  r.f_stat_p_value = ZEL::betai(nu * 0.5, 1.0, nu / (r.f_stat * 2.0 + nu));
  return r;
}

}  // namespace zel_test::reference
