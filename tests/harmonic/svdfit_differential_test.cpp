// ZEL::svdfit and ZEL::svdvar against the plain reference fit, bit for bit, on the general path
// (any generator behind the virtual interface, and the adapter of the trigonometric basis) and on
// the fixed-size path of the trigonometric basis. The reference has its own trigonometric basis,
// so the library's basis functions are checked too; both call the same libm.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/harmonic_svdfit.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/basis_functions.hpp"
#include "zel/harmonic/svd_fit.hpp"

namespace {

using zel_test::Abscissae;
using zel_test::SameBitsOrNaNAs;
using zel_test::Sigmas;

const double kPeriods[] = {2, 4, 50, 7.3, 1e-3, 1e6};

template <typename T>
std::span<const double> Elements(const T& a) {
  if constexpr (std::is_same_v<T, ZELMat<double>>) {
    return {a.data(), static_cast<std::size_t>(a.rows()) * static_cast<std::size_t>(a.cols())};
  } else {
    return {a.data(), static_cast<std::size_t>(a.size())};
  }
}

void Load(ZELVec<double>& dst, const std::vector<double>& src) {
  for (int i = 0; i < dst.size(); ++i)
    dst[i] = src[static_cast<std::size_t>(i)];
}

/// Every output of one fit and of svdvar on it, or the failure's message.
struct Fit {
  using Run = std::function<void(const ZELVec<double>&, const ZELVec<double>&,
                                 const ZELVec<double>&, ZELVec<double>&, ZELMat<double>&,
                                 ZELMat<double>&, ZELVec<double>&, double&)>;

  Fit(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& ss,
      int m, const Run& run, bool reference)
      : n(static_cast<int>(xs.size())),
        x(n),
        y(n),
        sig(n),
        a(m),
        w(m),
        u(n, m),
        v(m, m),
        cvm(m, m) {
    Load(x, xs);
    Load(y, ys);
    Load(sig, ss);
    try {
      run(x, y, sig, a, u, v, w, chisq);
      if (reference) {
        zel_test::reference::svdvar(v, w, cvm);
      } else {
        ZEL::svdvar(v, w, cvm);
      }
    } catch (const ExcZel& e) {
      failure = e.GetMessage();
    }
  }
  int n;
  ZELVec<double> x, y, sig, a, w;
  ZELMat<double> u, v, cvm;
  double chisq = -1;
  std::string failure;
};

void ExpectSameFit(const Fit& fast, const Fit& plain, const std::string& description) {
  ASSERT_EQ(fast.failure, plain.failure) << description;
  if (!plain.failure.empty()) return;
  EXPECT_TRUE(SameBitsOrNaNAs(Elements(fast.a), Elements(plain.a), description + ": a"));
  EXPECT_TRUE(SameBitsOrNaNAs(fast.chisq, plain.chisq, description + ": chisq"));
  EXPECT_TRUE(SameBitsOrNaNAs(Elements(fast.w), Elements(plain.w), description + ": w"));
  EXPECT_TRUE(SameBitsOrNaNAs(Elements(fast.u), Elements(plain.u), description + ": U"));
  EXPECT_TRUE(SameBitsOrNaNAs(Elements(fast.v), Elements(plain.v), description + ": V"));
  EXPECT_TRUE(
      SameBitsOrNaNAs(Elements(fast.cvm), Elements(plain.cvm), description + ": covariance"));
}

/// The trigonometric basis through the library's general path: another dynamic type forwarding
/// to the shipped generator.
class ForwardingTrigonometric : public ZEL::TBasisFunctions {
 public:
  explicit ForwardingTrigonometric(double period) : trig_(period) {}
  void GenerateBasisFunction(double x, ZELVec<double>& f) override {
    trig_.GenerateTrigonometricExpansion(x, f);
  }

 private:
  SimpleTrigonometricBasisFunctions trig_;
};

// The harmonic fit on each of its routes through the library (the fixed-size path over the
// generator itself, the general path through its adapter and through another dynamic type), for
// every size, period, kind of abscissae and kind of standard deviations.
TEST(SvdFitDifferential, TrigonometricFits) {
  std::mt19937_64 gen(21);
  for (const int n : {2, 3, 4, 7, 10, 33, 100, 1000, 4096, 5000, 20000})
    for (const double period : kPeriods)
      for (const Abscissae ak : zel_test::kAllAbscissae)
        for (const Sigmas sk : {Sigmas::kOnes, Sigmas::kVaried}) {
          const std::vector<double> xs = zel_test::MakeAbscissae(n, ak, gen);
          const std::vector<double> ys = zel_test::HarmonicSignal(xs, period, gen);
          const std::vector<double> ss = zel_test::MakeSigmas(n, sk, gen);
          std::ostringstream os;
          os << "n = " << n << ", period " << period << ", abscissae " << static_cast<int>(ak)
             << ", sigmas " << static_cast<int>(sk);
          zel_test::reference::TrigonometricBasis basis(period);
          const Fit plain(
              xs, ys, ss, 3, [&](auto&... args) { zel_test::reference::svdfit(args..., basis); },
              true);
          SimpleTrigonometricBasisFunctions trig(period);
          ZEL::TSpecifiedBasisFunctions<SimpleTrigonometricBasisFunctions> adapter(
              &trig, &SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion);
          ExpectSameFit(
              Fit(
                  xs, ys, ss, 3, [&](auto&... args) { ZEL::svdfit(args..., adapter); }, false),
              plain, os.str() + ", adapter");
          ExpectSameFit(
              Fit(
                  xs, ys, ss, 3,
                  [&](auto&... args) { zel::harmonic::svdfit(args..., std::as_const(trig)); },
                  false),
              plain, os.str() + ", fixed basis");
          ForwardingTrigonometric forwarding(period);
          ExpectSameFit(
              Fit(
                  xs, ys, ss, 3, [&](auto&... args) { ZEL::svdfit(args..., forwarding); }, false),
              plain, os.str() + ", virtual");
        }
}

// 1, x, x^2, ... in exact arithmetic through the abstract interface: the general path for any
// number of basis functions, beyond the columns the decomposition's fused sweeps take too.
class Polynomial : public ZEL::TBasisFunctions {
 public:
  void GenerateBasisFunction(double x, ZELVec<double>& f) override {
    double p = 1.0;
    for (int j = 0; j < f.size(); ++j) {
      f[j] = p;
      p *= x;
    }
  }
};

TEST(SvdFitDifferential, GeneralGenerator) {
  std::mt19937_64 gen(23);
  for (const int n : {1, 2, 5, 17, 300, 4200})
    for (const int m : {1, 2, 3, 4, 9, 10})
      for (const Sigmas sk : {Sigmas::kOnes, Sigmas::kVaried}) {
        std::vector<double> xs(static_cast<std::size_t>(n)), ys(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
          xs[i] = std::floor(64 * zel_test::RawUniform(gen)) / 16;
          ys[i] = zel_test::RawUniform(gen);
        }
        const std::vector<double> ss = zel_test::MakeSigmas(n, sk, gen);
        Polynomial poly;
        const Fit plain(
            xs, ys, ss, m, [&](auto&... args) { zel_test::reference::svdfit(args..., poly); },
            true);
        const Fit fast(
            xs, ys, ss, m, [&](auto&... args) { ZEL::svdfit(args..., poly); }, false);
        ExpectSameFit(fast, plain,
                      "n = " + std::to_string(n) + ", m = " + std::to_string(m) + ", sigmas " +
                          std::to_string(static_cast<int>(sk)));
      }
}

// A non-finite abscissa or a zero period gives a NaN basis value: both fail alike.
TEST(SvdFitDifferential, NonFiniteBasisValues) {
  struct Case {
    double bad_x;
    double period;
  };
  const Case cases[] = {{std::numeric_limits<double>::infinity(), 4},
                        {std::numeric_limits<double>::quiet_NaN(), 4},
                        {1.0, 0.0}};
  std::mt19937_64 gen(29);
  for (const Case& c : cases)
    for (const int n : {5, 5000}) {
      std::vector<double> xs = zel_test::MakeAbscissae(n, Abscissae::kUniform, gen);
      const std::vector<double> ys = zel_test::HarmonicSignal(xs, 4, gen);
      xs[static_cast<std::size_t>(n / 2)] = c.bad_x;
      const std::vector<double> ss(xs.size(), 1.0);
      zel_test::reference::TrigonometricBasis basis(c.period);
      const Fit plain(
          xs, ys, ss, 3, [&](auto&... args) { zel_test::reference::svdfit(args..., basis); }, true);
      SimpleTrigonometricBasisFunctions trig(c.period);
      ZEL::TSpecifiedBasisFunctions<SimpleTrigonometricBasisFunctions> adapter(
          &trig, &SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion);
      const Fit fast(
          xs, ys, ss, 3, [&](auto&... args) { ZEL::svdfit(args..., adapter); }, false);
      const Fit fixed(
          xs, ys, ss, 3,
          [&](auto&... args) { zel::harmonic::svdfit(args..., std::as_const(trig)); }, false);
      ExpectSameFit(fixed, plain, "fixed basis, n = " + std::to_string(n));
      EXPECT_EQ(plain.failure, "no convergence in 30 svdcmp iterations");
      ExpectSameFit(fast, plain,
                    "n = " + std::to_string(n) + ", x " + std::to_string(c.bad_x) + ", period " +
                        std::to_string(c.period));
    }
}

}  // namespace

namespace {

// The fixed-size path takes exactly the three coefficients of its basis, and writes nothing
// otherwise.
TEST(SvdFitFixedBasis, RejectsOtherCoefficientCounts) {
  for (const int m : {1, 2, 4}) {
    ZELVec<double> x(4), y(4), sig(4), a(m), w(m);
    ZELMat<double> u(4, m), v(m, m);
    for (int i = 0; i < 4; ++i) {
      x[i] = i;
      y[i] = i % 2;
      sig[i] = 1;
    }
    double chisq = -1;
    const SimpleTrigonometricBasisFunctions trig(4);
    EXPECT_THROW(zel::harmonic::svdfit(x, y, sig, a, u, v, w, chisq, trig), std::invalid_argument)
        << "m = " << m;
    EXPECT_EQ(chisq, -1) << "m = " << m;
  }
}

}  // namespace
