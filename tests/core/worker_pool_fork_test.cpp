// A process forked while the library keeps worker threads has none of them: its calls must
// neither wait for the parent's threads nor take the parent's locks, and a call the fork
// interrupted (forked from its caller's share, a progress callback say) completes there.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "zel/core/internal/worker_pool.hpp"
#include "zel/fit/fit_many.hpp"

namespace {

using zel::detail::RunOnWorkers;

// helpers when every helper ran once, else 0.
unsigned Helpers(unsigned helpers) {
  std::atomic<unsigned> ran{0};
  const unsigned started = zel::detail::RunOnWorkers(
      helpers, [&] { ran.fetch_add(1); }, [] {});
  return started == helpers && ran.load() == helpers ? started : 0;
}

// The parent's status of a child: its exit code, or 128 + the signal that ended it.
int StatusOf(pid_t child) {
  int status = 0;
  if (child == -1 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Forks; the child runs calls of its own and ends with their outcome. The parent's status of
// the child: 0 when they completed.
int InChild() {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);  // a child waiting on threads it does not have ends instead of hanging
    std::exit(Helpers(3) == 3 && Helpers(5) == 5 ? 0 : 1);
  }
  return StatusOf(child);
}

TEST(WorkerPoolFork, ChildStartsThreadsOfItsOwn) {
  ASSERT_EQ(Helpers(3), 3u);  // the threads exist now
  EXPECT_EQ(InChild(), 0);
  EXPECT_EQ(Helpers(3), 3u);  // and serve the parent again
}

TEST(WorkerPoolFork, ForkWhileTheThreadsAreBusy) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator is not fork-safe: a child forked while other threads allocate may
  // inherit its locks held.
  GTEST_SKIP() << "fork beside running threads is not supported by AddressSanitizer";
#endif
  int child = -1;
  std::atomic<unsigned> ran{0};
  zel::detail::RunOnWorkers(
      2, [&] { ran.fetch_add(1); }, [&] { child = InChild(); });
  EXPECT_EQ(ran.load(), 2u);
  EXPECT_EQ(child, 0);
  EXPECT_EQ(Helpers(4), 4u);
}

TEST(WorkerPoolFork, ACallForkedFromItsCallerReturnsInTheChild) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "fork beside running threads is not supported by AddressSanitizer";
#endif
  // The helpers are busy when the caller forks: the child's call returns without them, on the
  // kept threads and on threads of a call's own (nested) alike.
  for (const bool nested : {false, true}) {
    pid_t child = -1;
    std::atomic<bool> forked{false};
    const auto helper = [&] {
      while (!forked.load())
        std::this_thread::yield();
    };
    const auto caller = [&] {
      std::fflush(nullptr);
      child = fork();
      if (child == 0) alarm(10);
      forked = true;
    };
    unsigned started = 0;
    if (nested) {
      RunOnWorkers(
          1, [] {}, [&] { started = RunOnWorkers(3, helper, caller); });
    } else {
      started = RunOnWorkers(3, helper, caller);
    }
    if (child == 0) std::_Exit(started == 0 && Helpers(3) == 3 ? 0 : 1);
    EXPECT_EQ(started, 3u);
    EXPECT_EQ(StatusOf(child), 0) << "nested " << nested;
  }
}

TEST(WorkerPoolFork, FitManyForkedFromItsProgressCallbackCompletesInTheChild) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "fork beside running threads is not supported by AddressSanitizer";
#endif
  // The child has the caller's share alone: the blocks the helpers held at the fork are fitted
  // again there, and every row has the bits of a one-thread call.
  constexpr std::size_t kRows = 6000;
  constexpr std::size_t kCols = 21;
  std::vector<double> x;
  std::vector<double> Y;
  for (std::size_t j = 0; j < kCols; ++j)
    x.push_back(-4 + 8 * static_cast<double>(j) / (kCols - 1));
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t j = 0; j < kCols; ++j) {
      const double x0 = -1 + 2 * static_cast<double>(r % 89) / 88;
      Y.push_back(r % 13 == 4 && j % 5 == 2 ? std::nan("")
                                            : 1 + 4 / (1 + std::exp(-(x[j] - x0) / 0.8)) +
                                                  0.01 * std::sin(static_cast<double>(r + 7 * j)));
    }
  }
  zel::fit::ManyOptions one;
  one.threads = 1;
  const auto expected = zel::fit::fit_many(zel::fit::Model::boltzmann, x, Y, kRows, kCols, {}, one);
  // Forked at the first progress call, and at the first after half the rows were done.
  for (const std::size_t fork_after : {std::size_t{0}, kRows / 2}) {
    pid_t child = -1;
    zel::fit::ManyOptions many;
    many.threads = 4;
    many.progress = [&](std::size_t done, std::size_t) {
      if (child == -1 && done >= fork_after) {
        std::fflush(nullptr);
        child = fork();
        if (child == 0) alarm(20);
      }
      return true;
    };
    const auto got = zel::fit::fit_many(zel::fit::Model::boltzmann, x, Y, kRows, kCols, {}, many);
    bool same = std::memcmp(got.parameters().data(), expected.parameters().data(),
                            expected.parameters().size_bytes()) == 0 &&
                std::memcmp(got.status().data(), expected.status().data(),
                            expected.status().size_bytes()) == 0;
    for (std::size_t r = 0; r < kRows; ++r)
      same = same && got.message(r) == expected.message(r);
    if (child == 0) std::_Exit(same ? 0 : 1);
    EXPECT_TRUE(same);
    EXPECT_EQ(StatusOf(child), 0) << "forked after " << fork_after << " rows";
  }
}

}  // namespace
