// Tails and quantiles of t, F and chi-square against 50-digit references, at the extremes of the
// probability and the degrees of freedom, and failures reported as numeric_error.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "zel/core/internal/distributions.hpp"
#include "support/valgrind.hpp"
#include "zel/core/numeric_error.hpp"

namespace {

namespace d = zel::detail;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kUlp = std::numeric_limits<double>::epsilon();

double Rel(double a, double e) {
  return a == e ? 0 : std::fabs(a - e) / std::fabs(e);
}

// n ulp, or 1e-13 under valgrind, whose long double is double.
double Ulps(double n) {
  return zel_test::UnderValgrind() ? 1e-13 : n * kUlp;
}

// The tail probability (1 - L) / 2 of the two-sided level L = nextafter(1, 0): (1 + L) / 2 rounds
// to 1, the upper tail is exact.
const double kTinyTail = (1 - std::nextafter(1.0, 0.0)) / 2;

TEST(Distributions, QuantilesMatchHighPrecisionReferences) {
  struct Case {
    const char* what;
    double p, a, b;
    double expected;  // mpmath, 50 digits
  };
  const Case cases[] = {
      {"t", 0.025, 1, 0, 12.706204736174703938},
      {"t", 0.025, 3, 0, 3.1824463052837095204},
      {"t", 0.025, 46, 0, 2.012895598919429196},
      {"t", 0.005, 46, 0, 2.6870134922422161502},
      {"t", 0.025, 1000, 0, 1.9623390808264084612},
      {"t", 0.25, 2, 0, 0.81649658092772603273},
      {"t", kTinyTail, 5, 0, 2796.2668064971161312},
      {"F", 0.05, 4, 46, 2.5740350251832320423},
      {"chi2", 0.05, 17, 0, 27.587111638275323796},
  };
  for (const Case& c : cases) {
    const double q = c.what[0] == 't'   ? d::student_t_upper_quantile("f", c.p, c.a)
                     : c.what[0] == 'F' ? d::fisher_f_upper_quantile("f", c.p, c.a, c.b)
                                        : d::chi_square_upper_quantile("f", c.p, c.a);
    EXPECT_LE(Rel(q, c.expected), Ulps(4)) << c.what << " p " << c.p << " dof " << c.a;
  }
}

// Deep tails come within about ten ulp (P(F > 40) on (2, 100) is 1.8^-50 to 10 ulp).
TEST(Distributions, TailsMatchHighPrecisionReferences) {
  struct Case {
    const char* what;
    double x, a, b;
    double expected;
  };
  const Case cases[] = {
      {"F", 0.5, 2, 10, 0.62092132305915517445},
      {"F", 3.2, 4, 46, 0.021202886949102024678},
      {"F", 40, 2, 100, 1.7233549853680266373e-13},
      {"chi2", 30, 1, 0, 4.3204630578274972948e-8},
      {"chi2", 10, 17, 0, 0.90361028718550319298},
      {"chi2", 500, 300, 0, 3.3592224575795493824e-12},
      // The Gamma function of the series overflows; the tail is 1 to the last digit.
      {"chi2", 1e-3, 1e6, 0, 1.0},
  };
  for (const Case& c : cases) {
    const double v = c.what[0] == 'F' ? d::fisher_f_upper("f", c.x, c.a, c.b)
                                      : d::chi_square_upper("f", c.x, c.a);
    EXPECT_LE(Rel(v, c.expected), Ulps(16)) << c.what << " x " << c.x << " dof " << c.a;
  }
  EXPECT_EQ(d::fisher_f_upper("f", kInf, 2, 3), 0.0);
  EXPECT_EQ(d::fisher_f_upper("f", 0, 2, 3), 1.0);
  EXPECT_EQ(d::chi_square_upper("f", 0, 3), 1.0);
  EXPECT_EQ(d::chi_square_upper("f", kInf, 3), 0.0);
  EXPECT_EQ(d::student_t_two_sided("f", kInf, 3), 0.0);
  EXPECT_EQ(d::student_t_two_sided("f", std::nan(""), 3), 1.0);
  EXPECT_EQ(d::student_t_two_sided("f", 0, 3), 1.0);
}

TEST(Distributions, FailuresAreNumericErrorsNamingTheCaller) {
  const auto message = [](auto call) {
    try {
      call();
    } catch (const zel::numeric_error& e) {
      return std::string(e.what());
    }
    return std::string("no numeric_error");
  };
  EXPECT_EQ(message([] { d::student_t_upper_quantile("cosinor", 0, 3); })
                .rfind("cosinor: student_t_upper_quantile(", 0),
            0u);
  EXPECT_EQ(message([] { d::student_t_upper_quantile("fit_boltzmann", 0.5, -1); })
                .rfind("fit_boltzmann: ", 0),
            0u);
  EXPECT_EQ(message([] { d::chi_square_upper("fit_logistic", 2, 0); }).rfind("fit_logistic: ", 0),
            0u);
}

}  // namespace
