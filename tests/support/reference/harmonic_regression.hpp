#pragma once
// Plain harmonic regression Y ~ c0 + c1 sin(2 pi X/P) + c2 cos(2 pi X/P) with its report, over the
// reference fit: the oracle of the differential test of CZelFitNet::HarmonicRegression.

#include <vector>

namespace zel_test::reference {

struct HarmonicRegressionReport {
  int sample_size = 0;
  double estimates[3] = {};
  double total_sum_of_squares = 0;
  double chi_sqr = 0;
  double cov_matrix[3][3] = {};
  double std_error[3] = {};
  double t_statistic[3] = {};
  double p_value[3] = {};
  double f_stat = 0;
  double f_stat_p_value = 0;
};

/// The fit with every sigma 1 (reference::svdfit with reference::TrigonometricBasis, then
/// reference::svdvar), TSS = (n - 1) var from ZEL::moment, the covariance scaled by chi2/(n - 3),
/// and the statistics: se = sqrt(C[i][i]); t = c/se, p = I_{nu/(nu+t^2)}(nu/2, 1/2) when se > 0,
/// else t = +inf, p = 0; F = (TSS/chi2 - 1)(nu/2), p_F = I_{nu/(2F+nu)}(nu/2, 1), nu = n - 3.
/// X and Y have equal lengths. Throws the ExcZel of moment, svdcmp or betai untranslated.
HarmonicRegressionReport HarmonicRegression(const std::vector<double>& X,
                                            const std::vector<double>& Y, double period);

}  // namespace zel_test::reference
