// exp, sin, cos and sincos of zel/core/internal/vector_math.hpp: the same bits from the scalar
// functions and from the span forms under every instruction set, accuracy against long double
// (glibc's expl/sinl/cosl, reducing exactly) over the whole range, and the special values.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/differential.hpp"
#include "support/simd_paths.hpp"
#include "support/valgrind.hpp"
#include "zel/core/internal/vector_math.hpp"

namespace {

namespace vm = zel::detail::vmath;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Error of `got` in ulps of the double nearest `ref` (subnormal ulp below 2^-1022).
double UlpError(double got, long double ref) {
  // Non-finite values have no ulp distance, so they score 0 only when `got` equals the rounded
  // reference, and infinity otherwise. A NaN result therefore fails any bound, because NaN
  // compares unequal to everything. An exp that should overflow must return exactly infinity: the
  // long double reference stays finite there, but its cast to double does not.
  if (std::isnan(got) || std::isinf(got) || std::isinf(static_cast<double>(ref)))
    return got == static_cast<double>(ref) ? 0.0 : kInf;
  int e = 0;
  // frexp returns a mantissa in [0.5, 1), so the ulp of a normal double is 2^(e - 53). For 1.0
  // that is e = 1 and 2^-52. The floor of -1074 is the fixed spacing of the subnormals, already
  // reached at 2^-1022, where e = -1021.
  std::frexp(static_cast<double>(ref), &e);
  const long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
  // The difference is taken in long double against the unrounded reference, so even a correctly
  // rounded result can score up to 0.5.
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// Magnitudes 2^[lo, hi) log-uniformly, random signs.
std::vector<double> LogUniform(std::size_t n, int lo, int hi, unsigned seed) {
  // A fixed seed makes a failing input reproducible with the same standard library. The engine's
  // sequence is standardized, the distribution's is not.
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> m(1.0, 2.0);
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) {
    // The modulus requires hi > lo. Exponents run from lo to hi - 1, so lo = -30 and hi = 20 give
    // magnitudes up to 2^20, and hi = 1024 stays finite.
    const int e = lo + static_cast<int>(g() % static_cast<std::uint64_t>(hi - lo));
    double x = std::ldexp(m(g), e);
    if (g() & 1) x = -x;
    v.push_back(x);
  }
  return v;
}

// Linear spacing favours the large magnitudes of the interval. Tiny arguments hardly ever come up
// here and need LogUniform.
std::vector<double> Uniform(std::size_t n, double lo, double hi, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(u(g));
  return v;
}

// The doubles nearest k pi/2 and their neighbours, where the reduction cancels most.
std::vector<double> NearMultiplesOfHalfPi() {
  std::vector<double> v;
  // 667544 pi/2 is about 1048575.66 and 667545 pi/2 about 1048577.23, so these two multiples
  // bracket 2^20, where the accuracy test also splits its ranges.
  for (const long double k : {1.0L, 2.0L, 3.0L, 4.0L, 5.0L, 7.0L, 100.0L, 355.0L, 1000.0L,
                              103993.0L, 667544.0L, 667545.0L, 1e7L, 1e12L, 1e15L}) {
    // The product is formed in long double and rounded to double at the end, so x lands next to
    // the true multiple, and nextafter supplies the double on either side.
    const double x = static_cast<double>(k * 1.5707963267948966192313216916397514L);
    v.insert(v.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, kInf), -x});
  }
  // Among the doubles nearest a multiple of pi/2 (to about 2^-61 relative).
  v.insert(v.end(), {0x1.6ac5b262ca1ffp+849, -0x1.6ac5b262ca1ffp+849, 0x1.921fb54442d18p+0,
                     0x1.921fb54442d18p+1, 0x1.2d97c7f3321d2p+1, 0x1p20, 0x1.fffffffffffffp+19,
                     0x1.0000000000001p+20});
  return v;
}

// Both signs of zero, infinity and NaN are listed because the path comparison is by bits.
// -745.13321910194111 and -745.1332191019412 are neighbouring doubles: exp of the first is still
// the smallest subnormal, exp of the second is 0.
std::vector<double> SpecialValues() {
  return {0.0,
          -0.0,
          kInf,
          -kInf,
          kNaN,
          -kNaN,
          DBL_MIN,
          -DBL_MIN,
          DBL_TRUE_MIN,
          -DBL_TRUE_MIN,
          DBL_MAX,
          -DBL_MAX,
          1.0,
          -1.0,
          0x1p-26,
          0x1.fffffffffffffp-27,
          -0x1p-27,
          709.78271289338397,
          709.782712893384,
          710.0,
          1e10,
          -708.39641853226408,
          -708.4,
          -745.13321910194111,
          -745.1332191019412,
          -745.2,
          -746.0,
          -1e10,
          0.5 * M_LN2,
          -0.5 * M_LN2,
          1e-300,
          -3e-320};
}

std::vector<double> MixedInputs() {
  std::vector<double> x = SpecialValues();
  for (const auto& part : {LogUniform(3000, -1075, 1024, 1), Uniform(3000, -750.0, 750.0, 2),
                           Uniform(3000, -10.0, 10.0, 3), NearMultiplesOfHalfPi()})
    x.insert(x.end(), part.begin(), part.end());
  // Setting the low three bits makes the length 7 modulo 8, padding with zeros. The 9100 values
  // collected here become 9103, which leaves 1, 3 or 7 elements over for vectors of 2, 4 or 8
  // doubles.
  x.resize(x.size() | 7);  // a length that leaves a tail on every vector width
  return x;
}

// Every path's span forms give, element for element, the bits of the scalar functions (NaN
// sign and payload included), and so the same bits as each other.
TEST(VectorMath, EveryPathGivesTheScalarBits) {
  const std::vector<double> x = MixedInputs();
  std::vector<double> e(x.size()), s(x.size()), c(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    e[i] = vm::exp(x[i]);
    vm::sincos(x[i], s[i], c[i]);
    // The separate sin and cos must agree with sincos first, since s and c then serve as the
    // expected values for all three span forms.
    ASSERT_TRUE(zel_test::SameBitsAs(vm::sin(x[i]), s[i], "sin against sincos"));
    ASSERT_TRUE(zel_test::SameBitsAs(vm::cos(x[i]), c[i], "cos against sincos"));
  }
  // The expected arrays are computed once, outside the loop, so paths that match them also match
  // each other.
  zel_test::ForEachSimdPath([&](auto) {
    std::vector<double> y(x.size()), ys(x.size()), yc(x.size());
    vm::exp(x, y);
    EXPECT_TRUE(zel_test::SameBitsAs(y, e, "exp"));
    vm::sin(x, y);
    EXPECT_TRUE(zel_test::SameBitsAs(y, s, "sin"));
    vm::cos(x, y);
    EXPECT_TRUE(zel_test::SameBitsAs(y, c, "cos"));
    vm::sincos(x, ys, yc);
    EXPECT_TRUE(zel_test::SameBitsAs(ys, s, "sincos: sin"));
    EXPECT_TRUE(zel_test::SameBitsAs(yc, c, "sincos: cos"));
    // In place.
    y = x;
    vm::exp(y, y);
    EXPECT_TRUE(zel_test::SameBitsAs(y, e, "exp in place"));
    // y holds exp results by now and must be refilled. In the call below it is both input and sine
    // output, so a kernel has to finish with each x before overwriting it.
    y = x;
    vm::sincos(y, y, yc);
    EXPECT_TRUE(zel_test::SameBitsAs(y, s, "sincos in place"));
  });
}

// Below 1 ulp over every range, against long double.
TEST(VectorMath, ErrorsStayBelowOneUlpOverTheWholeRange) {
  if (zel_test::UnderValgrind())
    GTEST_SKIP() << "the long double references are double under valgrind";
  struct Case {
    const char* name;
    std::vector<double> x;
  };
  // The first range runs slightly past both cutoffs, so overflow to infinity and underflow to zero
  // are sampled along with ordinary results.
  const std::vector<Case> expCases = {
      {"exp [-745.2, 709.8]", Uniform(200000, -745.2, 709.8, 11)},
      {"exp subnormal results", Uniform(20000, -745.13, -708.4, 12)},
      {"exp |x| in 2^[-60, 0)", LogUniform(50000, -60, 0, 13)},
  };
  for (const Case& k : expCases) {
    double worst = 0.0, at = 0.0;
    for (const double v : k.x) {
      const double err = UlpError(vm::exp(v), std::exp(static_cast<long double>(v)));
      // The worst input is kept with its error, so a failure prints the exact argument in hex to
      // reproduce it.
      if (err > worst) worst = err, at = v;
    }
    EXPECT_LT(worst, 1.0) << k.name << ": " << worst << " ulp at " << zel_test::HexFloat(at);
  }
  // Near multiples of pi/2 one of the two results is almost zero, and the bound is relative to
  // that tiny value. For the double nearest pi, sin is about 1.22e-16 and its ulp is 2^-105, so
  // the reduced argument needs far more than double precision.
  const std::vector<Case> trigCases = {
      {"[-10, 10]", Uniform(200000, -10.0, 10.0, 21)},
      {"|x| in 2^[-30, 20)", LogUniform(100000, -30, 20, 22)},
      {"|x| in 2^[20, 1024)", LogUniform(100000, 20, 1024, 23)},
      {"near multiples of pi/2", NearMultiplesOfHalfPi()},
  };
  for (const Case& k : trigCases) {
    double worstS = 0.0, worstC = 0.0, atS = 0.0, atC = 0.0;
    for (const double v : k.x) {
      double s, c;
      vm::sincos(v, s, c);
      const double es = UlpError(s, std::sin(static_cast<long double>(v)));
      const double ec = UlpError(c, std::cos(static_cast<long double>(v)));
      if (es > worstS) worstS = es, atS = v;
      if (ec > worstC) worstC = ec, atC = v;
    }
    EXPECT_LT(worstS, 1.0) << "sin " << k.name << ": " << worstS << " ulp at "
                           << zel_test::HexFloat(atS);
    EXPECT_LT(worstC, 1.0) << "cos " << k.name << ": " << worstC << " ulp at "
                           << zel_test::HexFloat(atC);
  }
}

TEST(VectorMath, SpecialValuesFollowC) {
  // Expected values: C's rules for the special values, mpmath (50 digits) rounded to double
  // for the others.
  struct Case {
    double x, exp, sin, cos;
  };
  // Neighbouring doubles pin both ends of exp: 0x1.62e42fefa39efp+9 stays finite and the next one
  // overflows, while -0x1.74910d52d3051p+9 gives DBL_TRUE_MIN and the next one 0.
  const Case cases[] = {
      {0.0, 1.0, 0.0, 1.0},
      {-0.0, 1.0, -0.0, 1.0},
      {kInf, kInf, kNaN, kNaN},
      {-kInf, 0.0, kNaN, kNaN},
      {DBL_TRUE_MIN, 1.0, DBL_TRUE_MIN, 1.0},
      {-DBL_TRUE_MIN, 1.0, -DBL_TRUE_MIN, 1.0},
      {-0x1p-30, 0x1.fffffff800000p-1, -0x1p-30, 1.0},
      {1.0, 0x1.5bf0a8b145769p+1, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
      {-740.0, 0x0.0000000000055p-1022, 0x1.f9de0fd73ad9bp-1, 0x1.3c076a13099ffp-3},
      {0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023, -0x1.b963d50b6322ap-3,
       0x1.f3f7a97bc6780p-1},  // largest finite exp
      {0x1.62e42fefa39f0p+9, kInf, -0x1.b963d50b6228ap-3, 0x1.f3f7a97bc685dp-1},  // overflow
      {-0x1.74910d52d3051p+9, DBL_TRUE_MIN, 0x1.16c51c71d9462p-1, -0x1.ad7464b59047fp-1},
      {-0x1.74910d52d3052p+9, 0.0, 0x1.16c51c71d97bdp-1, -0x1.ad7464b590251p-1},
      {-0x1.6232bdd7abcd2p+9, 0x1.000000000007cp-1022, 0x1.ffb9d29d76f8bp-1, -0x1.0c08bd9b990b1p-5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(zel_test::HexFloat(k.x));
    const double e = vm::exp(k.x);
    if (std::isnan(k.exp))
      EXPECT_TRUE(std::isnan(e));
    else
      EXPECT_TRUE(zel_test::SameBitsAs(e, k.exp, "exp"));
    double s, c;
    vm::sincos(k.x, s, c);
    // A NaN in the sin column stands for both results, as sin and cos of an infinity are NaN
    // together. Only NaN-ness is checked, since C fixes neither sign nor payload. The other rows
    // compare bits, so sin(-0.0) must keep its sign.
    if (std::isnan(k.sin)) {
      EXPECT_TRUE(std::isnan(s));
      EXPECT_TRUE(std::isnan(c));
    } else {
      EXPECT_TRUE(zel_test::SameBitsAs(s, k.sin, "sin"));
      EXPECT_TRUE(zel_test::SameBitsAs(c, k.cos, "cos"));
    }
  }
  EXPECT_TRUE(std::isnan(vm::exp(kNaN)));
  EXPECT_TRUE(std::isnan(vm::sin(kNaN)));
  EXPECT_TRUE(std::isnan(vm::cos(-kNaN)));
}

TEST(VectorMath, MismatchedSpansAreRefused) {
  std::vector<double> x(5), y(4), z(5);
  EXPECT_THROW(vm::exp(x, y), std::invalid_argument);
  EXPECT_THROW(vm::sin(x, y), std::invalid_argument);
  EXPECT_THROW(vm::cos(x, y), std::invalid_argument);
  EXPECT_THROW(vm::sincos(x, y, z), std::invalid_argument);
  // All sizes agree in this call. It is refused because sine and cosine would share the same
  // storage.
  EXPECT_THROW(vm::sincos(x, z, z), std::invalid_argument);
  // The exact text is pinned: function, offending argument, expected size and actual size. That
  // the call throws at all is already checked by the first expectation above.
  try {
    vm::exp(x, y);
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "vmath::exp: y must have the size of x, 5, got 4");
  }
}

}  // namespace
