// A user model that asks for its values first: the fit is field for field the one of the same
// model taking values and derivatives together, and rejected trials cost no derivatives.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "zel/fit/user_model.hpp"

namespace {

// The Boltzmann curve with its derivatives, counting the chunks it differentiates.
class Boltzmann final : public zel::fit::UserModel {
 public:
  explicit Boltzmann(bool first) : first_(first) {}
  std::size_t parameters() const override { return 4; }
  bool values_first() const override { return first_; }
  bool evaluate(std::span<const double> a, const double* x, std::size_t m, double* f, double* jac,
                std::size_t stride) const override {
    if (jac != nullptr) ++derivatives;
    for (std::size_t i = 0; i < m; ++i) {
      const double e = std::exp(-(x[i] - a[2]) / a[3]);
      const double s = 1 / (1 + e);
      f[i] = a[0] + (a[1] - a[0]) * s;
      if (jac == nullptr) continue;
      const double ds = (a[1] - a[0]) * s * s * e;
      jac[i] = 1 - s;
      jac[stride + i] = s;
      jac[2 * stride + i] = -ds / a[3];
      jac[3 * stride + i] = -ds * (x[i] - a[2]) / (a[3] * a[3]);
    }
    return true;
  }
  mutable std::atomic<int> derivatives{0};

 private:
  bool first_;
};

bool Same(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(UserModelValuesFirst, SameFitFewerDerivatives) {
  // Far starts make the minimiser reject trials; 150 points span several chunks; weighted and not.
  std::vector<double> x, y, sigma;
  for (int i = 0; i < 150; ++i) {
    x.push_back(-4 + 8.0 * i / 149);
    y.push_back(1 + 4 / (1 + std::exp(-(x.back() - 0.3) / 0.8)) + 0.05 * std::sin(12.9898 * i));
    sigma.push_back(0.05 + 0.01 * (i % 7));
  }
  int rejectedSomewhere = 0;
  for (const auto& start : {std::vector<double>{0, 1, 3, 0.1}, std::vector<double>{4, 0, -2, 3},
                            std::vector<double>{1, 5, 0.3, 0.8}}) {
    for (const bool weighted : {false, true}) {
      zel::fit::CurveOptions o;
      o.p0 = start;
      if (weighted) o.sigma = sigma;
      const auto plain = std::make_shared<Boltzmann>(false);
      const auto first = std::make_shared<Boltzmann>(true);
      const auto a = zel::fit::fit(plain, x, y, o);
      const auto b = zel::fit::fit(first, x, y, o);
      EXPECT_EQ(a.status, b.status);
      EXPECT_EQ(a.message, b.message);
      EXPECT_TRUE(Same(a.parameters, b.parameters));
      EXPECT_TRUE(Same(a.covariance, b.covariance));
      EXPECT_TRUE(Same(a.residuals, b.residuals));
      EXPECT_EQ(a.chi_square, b.chi_square);
      EXPECT_EQ(a.iterations, b.iterations);
      EXPECT_EQ(a.evaluations, b.evaluations);
      EXPECT_LE(first->derivatives.load(), plain->derivatives.load());
      rejectedSomewhere += first->derivatives.load() < plain->derivatives.load();
    }
  }
  EXPECT_GT(rejectedSomewhere, 0);  // the far starts did reject trials
}

}  // namespace
