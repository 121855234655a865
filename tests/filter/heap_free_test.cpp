// The designer and the core packaging work in fixed-size storage only. Every operator new of
// this test binary is counted, so a container slipped into the core shows up here.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "zel/filter/coefficient_packing.hpp"
#include "zel/filter/mkfilter.hpp"

#include "support/counting_allocator.hpp"

namespace {
int* volatile g_probe = nullptr;
}  // namespace

namespace {

TEST(HeapFree, DesignsAndPackagingAllocateNothing) {
  struct Case {
    const char* filter;
    double value;
    const char* pass;
    int order;
  };
  const Case cases[] = {{"Bu", 0, "Lp", 8},   {"Be", 0, "Hp", 10}, {"Ch", -0.5, "Bp", 16},
                        {"Ch", -1, "Bs", 32}, {"Pi", 0, "Hp", 1},  {"Re", 10, "Bp", 0},
                        {"Re", 10, "Bs", 0},  {"Re", 10, "Ap", 0}, {"Xx", 0, "Lp", 3}};
  double x[65];
  double y[65];
  double packed[131];
  std::int32_t ints[131];
  std::int16_t shorts[131];
  const long start = zel_test::Allocations();
  g_probe = new int(1);  // the counter is live
  EXPECT_EQ(zel_test::Allocations() - start, 1);
  delete g_probe;

  const long before = zel_test::Allocations();
  int total = 0;
  for (const Case& c : cases) {
    const int n = mkfilter(c.filter, c.value, c.pass, c.order, 0.1, 0.2, x, y);
    mkfilter_scale_coef_in_one_set(n, 0.5, x, y, packed);
    mkfilter_normalize_scale_coeffs_int(2 * n + 1, 30000, packed, ints);
    mkfilter_normalize_coeffs_short(2 * n, 32767, packed + 1, shorts);
    total += n;
  }
  EXPECT_EQ(zel_test::Allocations() - before, 0);
  EXPECT_EQ(total, 9 + 11 + 33 + 65 + 2 + 3 + 3 + 3 + 1);
}

}  // namespace
