// The cosinor's kernels: the phase of harmonic k against an extended-precision reference, and
// the streaming QR against the normal matrix of what it was fed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "support/valgrind.hpp"
#include "zel/stats/internal/cosinor_phase.hpp"
#include "zel/stats/internal/streaming_qr.hpp"

namespace {

using zel::stats::detail::StreamingQr;
using zel::stats::detail::TurnReducer;
using zel::stats::detail::TwoDouble;

// cos and sin of harmonic k at t as the cosinor's design evaluates them.
TwoDouble Harmonic(const TurnReducer& turns, double t, std::size_t k) {
  const double r = turns.remainder(t);
  const TwoDouble a =
      k == 1 ? turns.first_angle(r) : zel::stats::detail::harmonic_angle(turns.fraction(r), k);
  double c = std::cos(a.hi);
  double s = std::sin(a.hi);
  zel::stats::detail::correct_angle(c, s, a.lo);
  return {c, s};
}

// Every t, every harmonic 1..12 within one ulp of 1 (2^-52) of cos(2 pi k t / period) and
// sin(...) in x87 extended precision, where t mod period is exact (fmodl) and the rest carries
// 64 bits. Times near 0, Unix-epoch seconds, beyond 2^52 periods (the fmod path), and periods
// outside [2^-900, 2^900] (the scaled path).
TEST(CosinorPhase, HarmonicsWithinAnUlpAtAnyTime) {
  if (std::numeric_limits<long double>::digits < 64 || zel_test::UnderValgrind())
    GTEST_SKIP() << "no extended precision";
  struct Case {
    double period, t0, span;
  };
  const Case cases[] = {{24.0, 0.0, 240.0},
                        {24.0, -100.0, 50.0},
                        {86400.0, 1.7e9, 4e5},
                        {86400.0, 1e22, 1e9},
                        {7.0, 5e16, 1e3},
                        {1e-5, 3.0, 1e-3},
                        {0x1p-950 * 3, 1e-280, 1e-283},
                        {1e300, 1e305, 1e303}};
  const long double two_pi = 6.283185307179586476925286766559005768L;
  std::mt19937_64 rng(42);
  double worst = 0;
  for (const Case& c : cases) {
    const TurnReducer turns(c.period);
    std::uniform_real_distribution<double> u(c.t0, c.t0 + c.span);
    for (int i = 0; i < 400; ++i) {
      const double t = u(rng);
      const long double r =
          std::fmod(static_cast<long double>(t), static_cast<long double>(c.period));
      const long double turn = r / static_cast<long double>(c.period);
      for (std::size_t k = 1; k <= 12; ++k) {
        const TwoDouble got = Harmonic(turns, t, k);
        const long double angle = two_pi * (static_cast<long double>(k) * turn);
        const double err = static_cast<double>(
            std::fmax(std::fabs(got.hi - std::cos(angle)), std::fabs(got.lo - std::sin(angle))));
        worst = std::fmax(worst, err / 0x1p-52);
        ASSERT_LE(err, 0x1p-52) << "period " << c.period << " t " << t << " k " << k;
      }
    }
  }
  std::printf("largest harmonic error %.2f ulp of 1\n", worst);
}

// R'R equals A'A (accumulated in long double) for matrices whose row counts straddle the chunk
// size, with columns of very different scales and one nearly dependent on another; a zero
// column stays zero.
TEST(StreamingQr, FactorReproducesTheNormalMatrix) {
  if (zel_test::UnderValgrind()) GTEST_SKIP() << "long double is double under valgrind";
  constexpr std::size_t kC = 5;
  std::mt19937_64 rng(7);
  std::normal_distribution<double> g;
  for (const std::size_t n : {1u, 7u, 255u, 256u, 257u, 1000u}) {
    std::vector<double> A(n * kC);
    for (std::size_t i = 0; i < n; ++i) {
      const double x = g(rng);
      A[i * kC + 0] = 1;
      A[i * kC + 1] = 1e-200 * x;
      A[i * kC + 2] = x + 1e-9 * g(rng);
      A[i * kC + 3] = 0;
      A[i * kC + 4] = 1e150 * g(rng);
    }
    StreamingQr qr(kC);
    for (std::size_t i0 = 0; i0 < n; i0 += StreamingQr::kChunkRows) {
      const std::size_t rows = std::min(StreamingQr::kChunkRows, n - i0);
      for (std::size_t c = 0; c < kC; ++c)
        for (std::size_t i = 0; i < rows; ++i)
          qr.chunk_column(c)[i] = A[(i0 + i) * kC + c];
      qr.merge(rows);
    }
    for (std::size_t a = 0; a < kC; ++a) {
      for (std::size_t b = 0; b < kC; ++b) {
        long double want = 0;
        long double got = 0;
        for (std::size_t i = 0; i < n; ++i)
          want += static_cast<long double>(A[i * kC + a]) * A[i * kC + b];
        for (std::size_t k = 0; k <= std::min(a, b); ++k)
          got += static_cast<long double>(qr.r(k, a)) * qr.r(k, b);
        // Relative to the scales of the two columns: |A'A|_ab <= ||a|| ||b||.
        long double na = 0, nb = 0;
        for (std::size_t i = 0; i < n; ++i) {
          na += static_cast<long double>(A[i * kC + a]) * A[i * kC + a];
          nb += static_cast<long double>(A[i * kC + b]) * A[i * kC + b];
        }
        const long double scale = std::sqrt(na) * std::sqrt(nb);
        if (scale == 0) {
          EXPECT_EQ(got, 0) << "n " << n << " (" << a << ", " << b << ")";
        } else {
          EXPECT_LE(std::fabs(got - want) / scale, 1e-13L)
              << "n " << n << " (" << a << ", " << b << ")";
        }
      }
      for (std::size_t b = 0; b < a; ++b)
        EXPECT_EQ(qr.r(a, b), 0);
    }
  }
}

}  // namespace
