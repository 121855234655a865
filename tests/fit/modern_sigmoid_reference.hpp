#pragma once
// The curve_fit reference table of the modern sigmoid fit (modern_sigmoid_reference.py writes
// modern_sigmoid_reference.inc): synthetic noisy curves, each at seven scales of x and y.

#include <array>
#include <vector>

namespace zel_test {

struct SigmoidReference {
  int model;
  bool absolute_sigma;
  std::array<bool, 4> fixed;
  double scale;
  std::vector<double> x, y, sigma;
  std::array<double, 4> parameters;
  std::array<double, 16> covariance;
  double chi2;
};

inline const std::vector<SigmoidReference>& SigmoidReferences() {
  static const std::vector<SigmoidReference> table = {
#include "modern_sigmoid_reference.inc"
  };
  return table;
}

}  // namespace zel_test
