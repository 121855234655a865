#include "zel/regression/special_functions.hpp"

#include <cmath>

#include "zel/core/exc_zel.hpp"

namespace zel::regression {

namespace {

constexpr int kMaxIterations = 100;
constexpr double kEpsilon = 0x1p-52;       // double machine epsilon, 0x3CB0000000000000
constexpr double kFloor = 0x1p-970;        // smallest normal / epsilon, 0x0350000000000000
constexpr double kFloorInverse = 0x1p970;  // 1 / kFloor, 0x7C90000000000000

// Replaces a magnitude below the floor by +floor (the sign is not kept).
inline double floored(double v) {
  return std::fabs(v) < kFloor ? kFloor : v;
}

}  // namespace

// ln Gamma(x) = ln(sqrt(2 pi) * ser / x) - tmp, tmp = (x + 5.5) - (x + 0.5) ln(x + 5.5),
// ser = c0 + sum_k c_k / (x + k), k = 1..6.
double loggamma(double x) {
  static constexpr double kCoefficients[6] = {76.18009172947146,     -86.50532032941677,
                                              24.01409824083091,     -1.231739572450155,
                                              0.1208650973866179e-2, -0.5395239384953e-5};
  constexpr double kScale = 0x1.40D931FF62706p+1;  // 2.5066282746310005
  const double shifted = x + 5.5;
  const double tmp = shifted - (x + 0.5) * std::log(shifted);
  double ser = 1.000000000190015;
  double y = x;
  for (const double c : kCoefficients) {
    y = y + 1;
    ser = ser + c / y;
  }
  return std::log(kScale * ser / x) - tmp;
}

// P(a, x) = e^-x x^a / Gamma(a) * sum_n x^n / (a (a+1) ... (a+n)).
void gser(double& gamser, double a, double x, double& gln) {
  gln = loggamma(a);
  if (x < 0) ThrowNumericError("x less than 0 in routine gser");
  if (x == 0) {
    gamser = 0;
    return;
  }
  double ap = a;
  double del = 1 / a;
  double sum = del;
  bool converged = false;
  for (int n = 0; n < kMaxIterations; ++n) {
    ap = ap + 1;
    del = del * (x / ap);
    sum = sum + del;
    if (std::fabs(del) < std::fabs(sum) * kEpsilon) {
      converged = true;
      break;
    }
  }
  if (!converged) ThrowNumericError("a too large, ITMAX too small in routine gser");
  gamser = sum * std::exp(std::log(x) * a - x - gln);
}

// Q(a, x) = e^-x x^a / Gamma(a) * 1/(x+1-a- 1(1-a)/(x+3-a- 2(2-a)/(x+5-a- ...))).
void gcf(double& gammcf, double a, double x, double& gln) {
  gln = loggamma(a);
  double b = (x + 1) - a;
  double c = kFloorInverse;
  double d = 1 / b;
  double h = d;
  bool converged = false;
  for (int i = 1; i <= kMaxIterations; ++i) {
    const double an = -i * (i - a);
    b = b + 2;
    d = floored(an * d + b);
    c = floored(b + an / c);
    d = 1 / d;
    const double del = d * c;
    h = h * del;
    if (std::fabs(del - 1) <= kEpsilon) {
      converged = true;
      break;
    }
  }
  if (!converged) ThrowNumericError("a too large, ITMAX too small in gcf");
  gammcf = std::exp(std::log(x) * a - x - gln) * h;
}

double gammq(double a, double x) {
  if (x < 0 || a <= 0) ThrowNumericError("Invalid arguments in routine gammq");
  double gln = 0;
  if (x < a + 1) {
    double gamser = 0;
    gser(gamser, a, x, gln);
    return 1 - gamser;
  }
  double gammcf = 0;
  gcf(gammcf, a, x, gln);
  return gammcf;
}

// I_x(a, b) = x^a (1-x)^b / (a B(a, b)) * 1/(1+ d1/(1+ d2/(1+ ...))), with
// d_2m = m (b-m) x / ((a+2m-1)(a+2m)), d_2m+1 = -(a+m)(a+b+m) x / ((a+2m)(a+2m+1)).
double betacf(double a, double b, double x) {
  const double qab = a + b;
  const double qap = a + 1;
  const double qam = a - 1;
  double c = 1;
  double d = floored(1 - qab * x / qap);
  d = 1 / d;
  double h = d;
  bool converged = false;
  for (int m = 1; m <= kMaxIterations; ++m) {
    const int m2 = 2 * m;
    double aa = (b - m) * m * x / ((qam + m2) * (a + m2));
    d = floored(aa * d + 1);
    c = floored(aa / c + 1);
    d = 1 / d;
    h = h * (d * c);
    aa = -(m + qab) * (m + a) * x / ((qap + m2) * (a + m2));
    d = floored(aa * d + 1);
    c = floored(aa / c + 1);
    d = 1 / d;
    const double del = d * c;
    h = h * del;
    if (std::fabs(del - 1) <= kEpsilon) {
      converged = true;
      break;
    }
  }
  if (!converged) ThrowNumericError("a or b too big, or MAXIT too small in betacf");
  return h;
}

double betai(double a, double b, double x) {
  if (x < 0 || x > 1) ThrowNumericError("Bad x in routine betai");
  double bt = 0;
  if (x != 0 && x != 1) {
    bt = std::exp(loggamma(a + b) - loggamma(a) - loggamma(b) + std::log(x) * a +
                  std::log(1 - x) * b);
  }
  // The fraction converges fast for x below (a + 1)/(a + b + 2); above it use
  // I_x(a, b) = 1 - I_{1-x}(b, a).
  if (x < (a + 1) / (a + b + 2)) return bt * betacf(a, b, x) / a;
  return 1 - bt * betacf(b, a, 1 - x) / b;
}

}  // namespace zel::regression
