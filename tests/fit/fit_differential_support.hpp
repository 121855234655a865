#pragma once
// Snapshots of the fit routines' outputs for the differential tests. A snapshot lists every
// output value in a fixed order, with all NaNs made one: which NaN operand an addition or a
// multiplication passes on is the compiler's choice of operand order, and differs between
// optimised and debug builds of the same source.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel_test {

class Snapshot {
 public:
  void Add(double v) { values_.push_back(std::isnan(v) ? kNaN : v); }
  void Add(const ZELVec<double>& v) {
    for (int i = 0; i < v.size(); ++i)
      Add(v[i]);
  }
  void Add(const ZELMat<double>& m) {
    for (int i = 0; i < m.rows(); ++i)
      for (int j = 0; j < m.cols(); ++j)
        Add(m[i][j]);
  }
  void Add(const std::vector<double>& v) {
    for (const double x : v)
      Add(x);
  }
  const std::vector<double>& values() const { return values_; }

 private:
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values_;
};

}  // namespace zel_test
