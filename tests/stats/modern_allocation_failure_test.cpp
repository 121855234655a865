// The modern fitting layer under allocation failure: an allocator that fails at the k-th
// allocation, for every k in turn. Each call either returns the result of an undisturbed call,
// bit for bit, or throws std::bad_alloc and leaves nothing behind (no leak under ASan, no state
// changed: the next undisturbed call gives the same bits).
//
// This file replaces the allocation functions of the whole test binary (counting_allocator.hpp).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "stats/result_bits.hpp"
#include "zel/fit/fit_many.hpp"
#include "zel/fit/sigmoid_fit.hpp"
#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"

#include "support/counting_allocator.hpp"

namespace {

using zel_test::Append;
using zel_test::Bits;
using zel_test::Of;

struct Case {
  std::string name;
  std::function<Bits()> call;
};

std::vector<double> Xs(int n) {
  std::vector<double> x;
  for (int i = 0; i < n; ++i)
    x.push_back(0.2 + 0.5 * i);
  return x;
}
std::vector<double> Ys(const std::vector<double>& x) {
  std::vector<double> y;
  for (std::size_t i = 0; i < x.size(); ++i)
    y.push_back(1 + 4 / (1 + std::exp(-(x[i] - 4) / 1.3)) +
                0.05 * std::sin(2.1 * static_cast<double>(i)));
  return y;
}

TEST(ModernAllocationFailure, EveryAllocationFailingInTurn) {
  const std::vector<double> x = Xs(21);
  const std::vector<double> y = Ys(x);
  std::vector<double> withGaps = y;
  withGaps[4] = std::nan("");
  std::vector<double> block;
  for (int r = 0; r < 6; ++r)
    block.insert(block.end(), y.begin(), y.end());
  block[30] = std::nan("");
  const std::vector<double> unsorted = {3.0, 0.5, 2.0, 9.0, 4.5, 7.0, 1.0, 6.0, 5.5, 8.0};
  const std::vector<double> unsortedY = Ys(unsorted);

  const Case cases[] = {
      {"fit_boltzmann", [&] { return Of(zel::fit::fit_boltzmann(x, y)); }},
      {"fit_logistic", [&] { return Of(zel::fit::fit_logistic(x, y)); }},
      {"fit with NaN omitted",
       [&] {
         zel::fit::FitOptions o;
         o.nan_policy = zel::fit::NanPolicy::omit;
         return Of(zel::fit::fit_boltzmann(x, withGaps, o));
       }},
      {"fit of unsorted x", [&] { return Of(zel::fit::fit_boltzmann(unsorted, unsortedY)); }},
      {"predict",
       [&] {
         const auto r = zel::fit::fit_boltzmann(x, y);
         const auto p = r.predict(x, zel::fit::Band::prediction);
         Bits b;
         Append(b, p.y.data(), p.y.size());
         Append(b, p.lower.data(), p.lower.size());
         return b;
       }},
      {"fit_many",
       [&] {
         const auto all = zel::fit::fit_many(zel::fit::Model::boltzmann, x, block, 6, 21, {},
                                             {.threads = 2, .progress = {}, .cancel = nullptr});
         Bits b;
         for (const auto& r : all) {
           const Bits one = Of(r);
           b.insert(b.end(), one.begin(), one.end());
         }
         return b;
       }},
      {"linregress",
       [&] {
         const auto r = zel::stats::linregress(x, y);
         Bits b;
         Append(b, &r.slope, 1);
         Append(b, &r.slope_stderr, 1);
         return b;
       }},
      {"cosinor",
       [&] {
         const auto r = zel::stats::cosinor(x, y, 6.0, 2);
         Bits b;
         Append(b, r.coefficients.data(), r.coefficients.size());
         Append(b, r.covariance.data(), r.covariance.size());
         Append(b, &r.harmonics.at(1).acrophase_deg, 1);
         return b;
       }},
  };
  for (const Case& c : cases) {
    const Bits expected = c.call();
    int failures = 0;
    for (long k = 1;; ++k) {
      bool threw = false;
      bool reached = false;  // the k-th allocation happened (and failed)
      Bits got;
      {
        const zel_test::AllocationFailure failure(k - 1);
        try {
          got = c.call();
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        reached = failure.fired();
      }
      if (threw) {
        ++failures;
        EXPECT_EQ(c.call(), expected) << c.name << " after failing allocation " << k;
        continue;
      }
      // No exception: either the k-th allocation was never reached, or its failure was
      // absorbed; the result is the undisturbed one either way.
      EXPECT_EQ(got, expected) << c.name << " with allocation " << k << " failing";
      if (!reached) break;
    }
    EXPECT_GT(failures, 0) << c.name << " allocated nothing";
  }
}

}  // namespace
