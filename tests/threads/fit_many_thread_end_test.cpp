// A thread that ends inside fit_many (pthread_cancel acting in its progress callback, as
// pthread_exit does when Python ends a thread) ends cleanly: the unwinding is not swallowed, the
// helpers stop before the call's memory goes, and the next call gives every row's bits.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "zel/fit/fit_many.hpp"

namespace {

using zel::fit::Model;

struct Curves {
  std::size_t rows = 0;
  std::size_t cols = 21;
  std::vector<double> x, Y;
};

Curves MakeCurves(std::size_t rows) {
  Curves c;
  c.rows = rows;
  for (std::size_t j = 0; j < c.cols; ++j)
    c.x.push_back(-4 + 8 * static_cast<double>(j) / static_cast<double>(c.cols - 1));
  for (std::size_t r = 0; r < rows; ++r) {
    const double x0 = -1 + 2 * static_cast<double>(r % 101) / 100;
    for (std::size_t j = 0; j < c.cols; ++j)
      c.Y.push_back(1 + 4 / (1 + std::exp(-(c.x[j] - x0) / 0.8)) +
                    0.01 * std::sin(static_cast<double>(3 * r + j)));
  }
  return c;
}

zel::fit::FitManyResult Fit(const Curves& c, unsigned threads,
                            std::function<bool(std::size_t, std::size_t)> progress = {}) {
  zel::fit::ManyOptions many;
  many.threads = threads;
  many.progress = std::move(progress);
  return zel::fit::fit_many(Model::boltzmann, c.x, c.Y, c.rows, c.cols, {}, many);
}

struct Cancelled {
  const Curves* curves = nullptr;
  std::atomic<int> calls{0};
};

void* FitUntilCancelled(void* arg) {
  auto& run = *static_cast<Cancelled*>(arg);
  (void)Fit(*run.curves, 4, [&](std::size_t, std::size_t) {
    run.calls.fetch_add(1);
    pthread_testcancel();  // a cancellation point
    return true;
  });
  return nullptr;
}

TEST(FitManyThreadEnd, CancelledInTheProgressCallback) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer does not unpoison the frames a forced unwind started inside libc leaves, and
  // reports the next throw's own stack use.
  GTEST_SKIP() << "pthread_cancel is not supported by AddressSanitizer";
#endif
  const Curves curves = MakeCurves(100000);
  const Curves small = MakeCurves(3000);
  const auto expected = Fit(small, 1);
  for (int round = 0; round < 3; ++round) {
    Cancelled run;
    run.curves = &curves;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &FitUntilCancelled, &run), 0);
    while (run.calls.load() == 0)
      usleep(100);
    ASSERT_EQ(pthread_cancel(thread), 0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    // The kept threads serve the next call, which gives the one-thread bits.
    const auto again = Fit(small, 4);
    ASSERT_EQ(again.parameters().size(), expected.parameters().size());
    EXPECT_EQ(std::memcmp(again.parameters().data(), expected.parameters().data(),
                          expected.parameters().size_bytes()),
              0);
  }
}

}  // namespace
