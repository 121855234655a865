// A straight line through measurements that each carry their own standard deviation.

#include <zel/zel.hpp>

#include <utility>

#include "tour.hpp"

namespace tour {

void LineFit() {
  using ZelLibNet::CFitResultNet;
  using ZelLibNet::CZelFitNet;
  Heading("Weighted straight-line fit");
  const std::vector<double> x{0, 1, 2, 3, 4, 5};
  const std::vector<double> y{1.1, 2.9, 5.2, 6.8, 9.3, 20.0};
  // The last point is an outlier measured with a large standard deviation.
  const std::vector<double> sd{0.2, 0.2, 0.2, 0.2, 0.2, 10.0};
  PrintRow("x", x);
  PrintRow("y", y);
  PrintRow("std dev", sd);

  const CFitResultNet plain = CZelFitNet::LinearRegressionFit(x, y, true);
  const CFitResultNet weighted = CZelFitNet::WeightedLinearRegressionFitNet(x, y, sd, true);
  std::printf("%-12s %10s %10s %10s %10s %10s\n", "", "ordinate", "+-", "slope", "+-", "chi2");
  for (const auto& [label, r] : {std::pair<const char*, const CFitResultNet&>{"unweighted", plain},
                                 {"weighted", weighted}}) {
    std::printf("%-12s %10.4f %10.4f %10.4f %10.4f %10.4f\n", label, r.Ordinate, r.SigmaOrdinate,
                r.Slope, r.SigmaSlope, r.chi2);
  }
  std::printf("            the outlier pulls the unweighted slope; weighted it hardly counts\n");
}

}  // namespace tour
