// The modern fitting layer from many threads at once on shared inputs: every result equals, bit
// for bit, the one computed alone. Run under ThreadSanitizer by the `tsan` preset.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "stats/result_bits.hpp"
#include "zel/fit/fit_many.hpp"
#include "zel/fit/sigmoid_fit.hpp"
#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"

namespace {

using zel_test::Append;
using zel_test::Bits;
using zel_test::Of;

// Computes six jobs one after another for reference, then has twelve threads run them at the same
// time on the same x, y and block, and compares the 12 * 3 * 6 = 216 results with the reference as
// bit patterns, so even a last-digit difference fails.
TEST(ModernThreads, SharedInputsGiveTheSerialBits) {
  std::vector<double> x;
  std::vector<double> y;
  for (int i = 0; i < 40; ++i) {
    x.push_back(0.1 + 0.25 * i);
    // A sigmoid rising from 2 to 5 around x = 5. The sine wobble keeps the fits from being exact,
    // so residuals and standard errors carry real digits to compare.
    y.push_back(2 + 3 / (1 + std::exp(-(x.back() - 5) / 0.9)) + 0.04 * std::sin(1.7 * i));
  }
  std::vector<double> block;
  // Row-major block of 24 curves with 40 points each; row r is y scaled by 1 + 0.01r, from 1 up to
  // 1.23.
  for (int r = 0; r < 24; ++r)
    for (int i = 0; i < 40; ++i)
      block.push_back(y[static_cast<std::size_t>(i)] * (1 + 0.01 * r));
  const std::vector<std::function<Bits()>> jobs = {
      [&] { return Of(zel::fit::fit_boltzmann(x, y)); },
      [&] { return Of(zel::fit::fit_logistic(x, y)); },
      [&] {
        const auto r = zel::fit::fit_boltzmann(x, y);
        const auto p = r.predict(x, zel::fit::Band::prediction);
        Bits b;
        Append(b, p.upper.data(), p.upper.size());
        const auto e = r.effective_x(0.9);
        Append(b, &e.standard_error, 1);
        return b;
      },
      [&] {
        // This job asks for three threads itself, so in the pool phase its parallelism nests
        // inside the test's own threads.
        const auto all = zel::fit::fit_many(zel::fit::Model::boltzmann, x, block, 24, 40, {},
                                            {.threads = 3, .progress = {}, .cancel = nullptr});
        Bits b;
        for (const auto& r : all) {
          const Bits one = Of(r);
          b.insert(b.end(), one.begin(), one.end());
        }
        return b;
      },
      [&] {
        const auto r = zel::stats::linregress(x, y);
        // x doubles as sigma here, which works because every abscissa is at least 0.1 and sigma
        // must be > 0.
        const auto w = zel::stats::weighted_linregress(x, y, x);
        Bits b;
        Append(b, &r.pvalue, 1);
        Append(b, &w.slope_stderr, 1);
        return b;
      },
      [&] {
        const auto r = zel::stats::cosinor(x, y, 7.0, 2);
        Bits b;
        Append(b, r.covariance.data(), r.covariance.size());
        Append(b, &r.f_pvalue, 1);
        return b;
      },
  };
  std::vector<Bits> serial;
  for (const auto& job : jobs)
    serial.push_back(job());
  constexpr int kThreads = 12;
  // Sized before any thread starts, so the outer vector never reallocates; each thread appends
  // only to its own element and needs no lock.
  std::vector<std::vector<Bits>> got(kThreads);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) {
    pool.emplace_back([&, t] {
      // Thread t begins at job t % 6, so different jobs overlap, while threads t and t + 6 start
      // on the same one.
      for (int round = 0; round < 3; ++round)
        for (std::size_t j = 0; j < jobs.size(); ++j)
          got[static_cast<std::size_t>(t)].push_back(
              jobs[(j + static_cast<std::size_t>(t)) % jobs.size()]());
    });
  }
  // Joining comes before any read of got, which the threads write without synchronisation.
  for (auto& th : pool)
    th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t k = 0; k < got[static_cast<std::size_t>(t)].size(); ++k) {
      // Undoes the rotation: for thread 4, result 9 is step 3 of the second round, hence job (3 +
      // 4) % 6 = 1.
      const std::size_t j = (k % jobs.size() + static_cast<std::size_t>(t)) % jobs.size();
      EXPECT_EQ(got[static_cast<std::size_t>(t)][k], serial[j]) << "thread " << t << " job " << j;
    }
  }
}

}  // namespace
