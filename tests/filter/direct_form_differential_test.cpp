// The ring-buffer kernels of DirectFormFilter (fixed M = 1 ... 8, the general M, the pure gain;
// with and without the division by b[0]; double and int32 blocks) against the plain shifting
// recursion, bit for bit, block by block.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/bit_hash.hpp"
#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/filter_direct_form.hpp"
#include "zel/filter/direct_form.hpp"
#include "zel/filter/mkfilter.hpp"

namespace {

using zel::filter::DirectFormFilter;
using zel_test::reference::DirectFormReference;

struct CoefficientSet {
  std::string name;
  std::vector<double> a;
  std::vector<double> b;
};

// Every M the ring must wrap at, on either side of the fixed-M kernels, with b[0] = 1 (no
// division) and b[0] != 1.
std::vector<CoefficientSet> RandomSets() {
  std::mt19937_64 rng(20261222);
  std::vector<CoefficientSet> sets;
  for (const std::size_t m : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 16u}) {
    for (const double b0 : {1.0, 1.7}) {
      auto c = zel_test::RandomDirectForm(rng, m, b0);
      sets.push_back({"random M = " + std::to_string(m) + ", b0 = " + std::to_string(b0),
                      std::move(c.a), std::move(c.b)});
    }
  }
  return sets;
}

// The designs the filter object and its benchmark run.
std::vector<CoefficientSet> DesignedSets() {
  struct Design {
    const char* filter;
    double value;
    const char* pass;
    int order;
    double alpha1;
    double alpha2;
  };
  const Design designs[] = {
      {"Bu", 0, "Lp", 2, 0.1, 0.0},   {"Bu", 0, "Lp", 4, 0.1, 0.0},  {"Bu", 0, "Lp", 8, 0.1, 0.0},
      {"Bu", 0, "Bs", 4, 0.1, 0.2},   {"Be", 0, "Hp", 4, 0.05, 0.0}, {"Ch", -0.5, "Lp", 5, 0.12, 0},
      {"Bu", 0, "Bs", 6, 0.1, 0.2},   {"Re", 10, "Bs", 4, 0.1, 0.1}, {"Bu", 0, "Lp", 0, 0.1, 0.0},
      {"Ch", -1, "Bp", 16, 0.1, 0.3},
  };
  std::vector<CoefficientSet> sets;
  for (const Design& d : designs) {
    std::vector<double> x(65);
    std::vector<double> y(65);
    const int n =
        mkfilter(d.filter, d.value, d.pass, d.order, d.alpha1, d.alpha2, x.data(), y.data());
    x.resize(static_cast<std::size_t>(n));
    y.resize(static_cast<std::size_t>(n));
    sets.push_back({std::string(d.filter) + " " + d.pass + " order " + std::to_string(d.order),
                    std::move(x), std::move(y)});
  }
  return sets;
}

std::vector<double> AsDoubles(const std::vector<std::int32_t>& v) {
  return {v.begin(), v.end()};
}

// Blocks of uneven lengths, an empty one included, so the ring position carries across calls;
// int32 blocks between double blocks share the history; a clear part way.
void ExpectSameAsReference(const CoefficientSet& set) {
  DirectFormFilter fast;
  fast.assign(set.a, set.b);
  DirectFormReference reference(set.a, set.b);
  const auto x = zel_test::FilterSignal(3000, 7);
  std::size_t i = 0;
  int block = 0;
  for (const std::size_t len : {1u, 0u, 2u, 17u, 1000u, 1980u}) {
    const std::vector<double> xd(x.begin() + static_cast<std::ptrdiff_t>(i),
                                 x.begin() + static_cast<std::ptrdiff_t>(i + len));
    const std::string where = set.name + ", double block " + std::to_string(block++);
    ASSERT_TRUE(zel_test::SameBitsAs(fast.apply(xd), reference.run(xd), where));
    const auto xi = zel_test::FilterIntegers(len / 4, i);
    ASSERT_TRUE(zel_test::SameBitsAs(AsDoubles(fast.apply(xi)), AsDoubles(reference.run(xi)),
                                     set.name + ", int32 block after " + where));
    if (len == 17) {
      fast.clear();
      reference.reset();
    }
    i += len;
  }
}

TEST(DirectFormDifferential, RandomCoefficientSets) {
  for (const auto& set : RandomSets())
    ExpectSameAsReference(set);
}

TEST(DirectFormDifferential, DesignedCoefficientSets) {
  for (const auto& set : DesignedSets())
    ExpectSameAsReference(set);
}

// The reference's own outputs over the designed sets, pinned by one hash, so a change of libm or
// compiler that moves the designs or the recursion shows up here even though the differential
// tests above, comparing two routines built alike, would still pass.
TEST(DirectFormReferenceRecordedBits, DesignedCoefficientSets) {
  zel_test::BitHash hash;
  const auto x = zel_test::FilterSignal(500, 7);
  for (const auto& set : DesignedSets()) {
    DirectFormReference reference(set.a, set.b);
    for (const double v : reference.run(x))
      hash.Add(v);
  }
  EXPECT_EQ(hash.Value(), 0xbc0af0926f6574d8ULL) << std::hex << hash.Value();
}

}  // namespace
