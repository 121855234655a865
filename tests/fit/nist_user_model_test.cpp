// The 27 NIST StRD nonlinear regression problems from both starts, each model a formula fitted
// as a C++ user model (derivatives by dual numbers): parameters, standard errors and residual sum
// of squares to at least 9 certified digits, or a status other than converged where the start
// does not reach the optimum.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/nist_problems.hpp"
#include "zel/fit/user_model.hpp"

namespace {

using zel_test::nist::Lre;
using zel_test::nist::Problem;

std::string DataDir() {
  const std::string here = __FILE__;  // tests/fit/nist_user_model_test.cpp
  return here.substr(0, here.rfind("/fit/")) + "/data/nist";
}

struct Check {
  int problems = 0;
  template <std::size_t P, class F>
  void operator()(const char* name, F formula) {
    ++problems;
    const Problem pr = zel_test::nist::LoadProblem(DataDir(), name);
    ASSERT_EQ(pr.b.size(), P) << name;
    std::vector<double> index(pr.y.size());
    for (std::size_t i = 0; i < index.size(); ++i)
      index[i] = static_cast<double>(i);
    const auto model = zel::fit::autodiff_model<P>([&pr, formula](const auto& b, double i) {
      return formula(b, pr, static_cast<std::size_t>(i));
    });
    // Starts that cannot reach the optimum: the status says so.
    const std::set<std::pair<std::string, int>> unreached = {{"BoxBOD", 0}, {"MGH10", 0}};
    for (int s = 0; s < 2; ++s) {
      SCOPED_TRACE(std::string(name) + " from start " + std::to_string(s + 1));
      zel::fit::CurveOptions o;
      for (std::size_t k = 0; k < P; ++k)
        o.p0.push_back(pr.starts[k][static_cast<std::size_t>(s)]);
      o.max_iterations = 5000;
      const auto r = zel::fit::fit(model, index, pr.y, o);
      if (unreached.count({name, s}) != 0) {
        EXPECT_FALSE(zel::fit::converged(r.status)) << r.message;
        continue;
      }
      ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
      for (std::size_t k = 0; k < P; ++k) {
        EXPECT_GE(Lre(r.parameters[k], pr.b[k]), 9) << "b" << k + 1;
        // Lanczos1's RSS of 1.4e-25 is below the rounding of its residuals, and its standard
        // errors scale with it.
        if (std::string(name) != "Lanczos1") {
          EXPECT_GE(Lre(r.standard_errors[k], pr.sd[k]), 9) << "sd" << k + 1;
        }
      }
      if (std::string(name) != "Lanczos1") {
        EXPECT_GE(Lre(r.chi_square, pr.rss), 9);
      }
    }
  }
};

TEST(NistUserModels, CertifiedDigitsFromBothStarts) {
  Check check;
  zel_test::nist::ForEachProblem(check);
  EXPECT_EQ(check.problems, 27);
}

}  // namespace
