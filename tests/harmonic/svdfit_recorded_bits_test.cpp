#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/harmonic/basis_functions.hpp"
#include "zel/harmonic/svd_fit.hpp"

#include "support/bit_hash.hpp"

namespace {

using zel_test::BitHash;

enum class Abscissae { kIntegers, kUniform, kHuge };
enum class Sigmas { kOnes, kVaried };

const double kPeriods[] = {2, 4, 50, 7.3, 1e-3, 1e6};

// Raw bits of mt19937_64 mapped to [-1, 1), the same on every platform.
double Uniform(std::mt19937_64& gen) {
  return static_cast<double>(gen() >> 11) * 0x1p-52 - 1.0;
}

std::vector<double> MakeX(int n, Abscissae kind, std::mt19937_64& gen) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double v = i;
    if (kind == Abscissae::kUniform) v = 1000 * Uniform(gen);
    // Magnitudes up to 1e22, where the sine's argument reduction takes its slow paths.
    if (kind == Abscissae::kHuge) v = std::ldexp(Uniform(gen), static_cast<int>(gen() % 74));
    x[static_cast<std::size_t>(i)] = v;
  }
  return x;
}

// A harmonic with an offset and exact-valued noise; it goes through the same libm as the fit.
std::vector<double> MakeY(const std::vector<double>& x, double period, std::mt19937_64& gen) {
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    y[i] = 1.5 + 2 * std::sin(x[i] * 6.283185307179586 / period) + 0.25 * Uniform(gen);
  return y;
}

void Load(ZELVec<double>& dst, const std::vector<double>& src) {
  for (int i = 0; i < dst.size(); ++i)
    dst[i] = src[static_cast<std::size_t>(i)];
}

// Every output of svdfit and svdvar, or the failure.
template <typename Funcs>
void AddFit(BitHash& hash, const std::vector<double>& xs, const std::vector<double>& ys,
            const std::vector<double>& sigmas, int m, Funcs& funcs) {
  const int n = static_cast<int>(xs.size());
  ZELVec<double> x(n), y(n), sig(n), a(m), w(m);
  ZELMat<double> u(n, m), v(m, m), cvm(m, m);
  Load(x, xs);
  Load(y, ys);
  Load(sig, sigmas);
  double chisq = -1;
  try {
    ZEL::svdfit(x, y, sig, a, u, v, w, chisq, funcs);
  } catch (const ExcZel&) {
    hash.Add(std::uint64_t{0xdead});
    return;
  }
  ZEL::svdvar(v, w, cvm);
  for (int j = 0; j < m; ++j)
    hash.Add(a[j]);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j)
      hash.Add(u[i][j]);
  for (int j = 0; j < m; ++j)
    hash.Add(w[j]);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      hash.Add(v[i][j]);
      hash.Add(cvm[i][j]);
    }
  hash.Add(chisq);
}

std::vector<double> MakeSigmas(int n, Sigmas kind, std::mt19937_64& gen) {
  std::vector<double> s(static_cast<std::size_t>(n), 1.0);
  if (kind == Sigmas::kVaried)
    for (double& v : s)
      v = 1.25 + Uniform(gen) * 0.75;
  return s;
}

// Fingerprint of the sines and cosines the trigonometric cases use. The hashes were recorded on
// this libm; another one may round some values differently, so they are only compared there.
std::uint64_t LibmFingerprint(const std::vector<int>& sizes) {
  double (*const volatile sine)(double) = std::sin;
  double (*const volatile cosine)(double) = std::cos;
  BitHash hash;
  std::mt19937_64 gen(21);
  for (const int n : sizes)
    for (const double period : kPeriods)
      for (const Abscissae ak : {Abscissae::kIntegers, Abscissae::kUniform, Abscissae::kHuge})
        for (const double xi : MakeX(n, ak, gen)) {
          const double t = xi * 6.283185307179586 / period;
          hash.Add(sine(t));
          hash.Add(cosine(t));
        }
  return hash.Value();
}

const std::vector<int> kSizes = {2, 3, 4, 7, 10, 33, 100, 1000, 4096, 5000, 20000};
constexpr std::uint64_t kRecordedLibm = 0x0dc517d82fbbe553ULL;

bool SameLibm() {
  static const bool same = LibmFingerprint(kSizes) == kRecordedLibm;
  return same;
}

// The trigonometric fit through its adapter, for every size, period, kind of abscissae and
// kind of standard deviations; one hash per size. Recorded before the fit's loops were fused.
TEST(SvdFitRecordedBits, TrigonometricFits) {
  if (!SameLibm())
    GTEST_SKIP() << "recorded with another libm: " << std::hex << LibmFingerprint(kSizes);
  const std::uint64_t recorded[] = {
      0x4c19d2dd37cfc26dULL, 0xd1d6802f4d60100bULL, 0xe4a011500d0ba95cULL, 0x8544bcd9495ea2faULL,
      0x6b1d0b91d444a610ULL, 0x00c2c3f64e5fa05cULL, 0x628043c583652704ULL, 0xb324064597bebeb9ULL,
      0xb0ab6cef284d1958ULL, 0x11eb163f79b148cdULL, 0x5b6d71f38ea8c53dULL};
  std::mt19937_64 gen(21);
  std::mt19937_64 data(22);
  for (std::size_t s = 0; s < kSizes.size(); ++s) {
    const int n = kSizes[s];
    BitHash hash;
    for (const double period : kPeriods)
      for (const Abscissae ak : {Abscissae::kIntegers, Abscissae::kUniform, Abscissae::kHuge}) {
        const std::vector<double> x = MakeX(n, ak, gen);
        const std::vector<double> y = MakeY(x, period, data);
        for (const Sigmas sk : {Sigmas::kOnes, Sigmas::kVaried}) {
          SimpleTrigonometricBasisFunctions trig(period);
          ZEL::TSpecifiedBasisFunctions<SimpleTrigonometricBasisFunctions> funcs(
              &trig, &SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion);
          AddFit(hash, x, y, MakeSigmas(n, sk, data), 3, funcs);
        }
      }
    EXPECT_EQ(hash.Value(), recorded[s]) << "n = " << n << ": " << std::hex << hash.Value();
  }
}

// The same generator behind another dynamic type, so that the fit takes its general path.
class ForwardingTrigonometric : public ZEL::TBasisFunctions {
 public:
  explicit ForwardingTrigonometric(double period) : trig_(period) {}
  void GenerateBasisFunction(double x, ZELVec<double>& f) override {
    trig_.GenerateTrigonometricExpansion(x, f);
  }

 private:
  SimpleTrigonometricBasisFunctions trig_;
};

// The adapter's direct path and the general virtual path give the same bits, on any libm.
TEST(SvdFitRecordedBits, AdapterEqualsGeneralPath) {
  std::mt19937_64 gen(25);
  for (const int n : {2, 3, 5, 64, 4096, 9000})
    for (const double period : kPeriods)
      for (const Abscissae ak : {Abscissae::kIntegers, Abscissae::kUniform, Abscissae::kHuge})
        for (const Sigmas sk : {Sigmas::kOnes, Sigmas::kVaried}) {
          const std::vector<double> x = MakeX(n, ak, gen);
          const std::vector<double> y = MakeY(x, period, gen);
          const std::vector<double> sig = MakeSigmas(n, sk, gen);
          SimpleTrigonometricBasisFunctions trig(period);
          ZEL::TSpecifiedBasisFunctions<SimpleTrigonometricBasisFunctions> adapter(
              &trig, &SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion);
          ForwardingTrigonometric forwarding(period);
          BitHash direct;
          BitHash general;
          AddFit(direct, x, y, sig, 3, adapter);
          AddFit(general, x, y, sig, 3, forwarding);
          ASSERT_EQ(direct.Value(), general.Value())
              << "n = " << n << ", period " << period << ", abscissae " << static_cast<int>(ak)
              << ", sigmas " << static_cast<int>(sk);
        }
}

// A generator of 1, x, x^2, x^3 in exact arithmetic, through the abstract interface: the
// general path, independent of libm.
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

TEST(SvdFitRecordedBits, GeneralGenerator) {
  std::mt19937_64 gen(23);
  BitHash hash;
  for (const int n : {1, 2, 5, 17, 300, 4200})
    for (const int m : {1, 2, 3, 4}) {
      std::vector<double> x(static_cast<std::size_t>(n)), y(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = std::floor(64 * Uniform(gen)) / 16;
        y[i] = Uniform(gen);
      }
      for (const Sigmas sk : {Sigmas::kOnes, Sigmas::kVaried}) {
        Polynomial poly;
        AddFit(hash, x, y, MakeSigmas(n, sk, gen), m, poly);
      }
    }
  EXPECT_EQ(hash.Value(), 0xdb2bca91c5a529a5ULL) << std::hex << hash.Value();
}

void AddResult(BitHash& hash, const ZelLibNet::CHarmonicRegressionResultNet& r) {
  for (const double e : r.Estimates)
    hash.Add(e);
  hash.Add(static_cast<std::uint64_t>(r.SampleSize));
  hash.Add(r.TotalSumOfSquares);
  hash.Add(r.ChiSqr);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      hash.Add(r.CovMatrix(i, j));
  for (std::size_t i = 0; i < 3; ++i) {
    hash.Add(r.StdError()[i]);
    hash.Add(r.TStatistic()[i]);
    hash.Add(r.PValue()[i]);
  }
  hash.Add(r.FStat);
  hash.Add(r.FStatPValue);
}

void AddOutcome(BitHash& hash, const std::function<ZelLibNet::CHarmonicRegressionResultNet()>& f) {
  try {
    AddResult(hash, f());
  } catch (const std::exception& e) {
    for (const char c : std::string(e.what()))
      hash.Add(static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
  }
}

// The public regression with its report, on both entry points; one hash for all cases.
TEST(SvdFitRecordedBits, PublicRegression) {
  if (!SameLibm()) GTEST_SKIP() << "recorded with another libm";
  std::mt19937_64 gen(24);
  BitHash hash;
  for (const int n : {3, 4, 10, 250, 4100, 30000})
    for (const int period : {2, 5, 50, 1000}) {
      std::vector<double> xs = MakeX(n, Abscissae::kUniform, gen);
      const std::vector<double> ys = MakeY(xs, period, gen);
      AddOutcome(hash, [&] { return ZelLibNet::CZelFitNet::HarmonicRegression(xs, ys, period); });
      AddOutcome(hash, [&] {
        return ZelLibNet::CZelFitNet::HarmonicRegressionForSampledSignal(ys, period);
      });
    }
  EXPECT_EQ(hash.Value(), 0xe0cc3c0d9564a705ULL) << std::hex << hash.Value();
}

}  // namespace
