// The kept worker threads: every helper runs once and has returned when the call does, on
// threads other than the caller's; a call made while the threads are in use (nested, or from
// several threads at once) runs on threads of its own. Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "zel/core/internal/worker_pool.hpp"

namespace {

using zel::detail::RunOnWorkers;

struct Outcome {
  unsigned started = 0;
  unsigned ran = 0;  // helper calls, counted when the call had returned
  bool caller_ran = false;
  bool on_caller = false;  // a helper ran on the caller's thread
};

Outcome RunCounted(unsigned helpers) {
  Outcome out;
  std::atomic<unsigned> ran{0};
  std::atomic<bool> on_caller{false};
  const auto self = std::this_thread::get_id();
  out.started = RunOnWorkers(
      helpers,
      [&] {
        if (std::this_thread::get_id() == self) on_caller = true;
        ran.fetch_add(1);
      },
      [&] { out.caller_ran = true; });
  out.ran = ran.load();
  out.on_caller = on_caller.load();
  return out;
}

TEST(WorkerPool, EveryHelperRunsOnceBeforeTheCallReturns) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Twice: the second time on the threads the first one left.
  for (int round = 0; round < 2; ++round) {
    for (unsigned helpers : {0u, 1u, 3u, cores, 4 * cores + 1}) {
      const Outcome o = RunCounted(helpers);
      EXPECT_EQ(o.started, helpers) << helpers;
      EXPECT_EQ(o.ran, o.started) << helpers;
      EXPECT_TRUE(o.caller_ran);
      EXPECT_FALSE(o.on_caller);
    }
  }
}

TEST(WorkerPool, HelpersShareWorkWithTheCaller) {
  // The caller waits for every helper to arrive: with a helper missing it would never return.
  constexpr unsigned kHelpers = 5;
  std::atomic<unsigned> arrived{0};
  std::mutex m;
  std::set<std::thread::id> ids;
  const unsigned started = RunOnWorkers(
      kHelpers,
      [&] {
        {
          const std::lock_guard<std::mutex> lock(m);
          ids.insert(std::this_thread::get_id());
        }
        arrived.fetch_add(1);
      },
      [&] {
        while (arrived.load() < kHelpers)
          std::this_thread::yield();
      });
  EXPECT_EQ(started, kHelpers);
  EXPECT_EQ(ids.size(), kHelpers);  // each on a thread of its own
}

TEST(WorkerPool, NestedAndConcurrentCalls) {
  // From inside a call's caller() the kept threads are busy: the inner call starts its own.
  Outcome inner;
  const Outcome outer = [&] {
    Outcome out;
    std::atomic<unsigned> ran{0};
    out.started = RunOnWorkers(
        2, [&] { ran.fetch_add(1); }, [&] { inner = RunCounted(3); });
    out.ran = ran.load();
    return out;
  }();
  EXPECT_EQ(outer.started, 2u);
  EXPECT_EQ(outer.ran, 2u);
  EXPECT_EQ(inner.started, 3u);
  EXPECT_EQ(inner.ran, 3u);
  EXPECT_FALSE(inner.on_caller);

  constexpr int kThreads = 8;
  constexpr int kCalls = 40;
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int c = 0; c < kCalls; ++c) {
        const Outcome o = RunCounted(static_cast<unsigned>(1 + (t + c) % 4));
        good[static_cast<std::size_t>(t)] += o.started == static_cast<unsigned>(1 + (t + c) % 4) &&
                                             o.ran == o.started && o.caller_ran && !o.on_caller;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(good[static_cast<std::size_t>(t)], kCalls) << "thread " << t;
}

TEST(WorkerPool, ACallerThatThrowsWaitsForTheHelpers) {
  // The helpers run until the caller gives up: the exception passes only once they returned, on
  // the kept threads and on threads of a call's own (nested) alike.
  for (const bool nested : {false, true}) {
    std::atomic<bool> given_up{false};
    std::atomic<unsigned> returned{0};
    const auto helper = [&] {
      while (!given_up.load())
        std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      returned.fetch_add(1);
    };
    const auto caller = [&] {
      given_up = true;
      throw std::runtime_error("caller");
    };
    unsigned at_throw = 0;
    try {
      if (nested) {
        RunOnWorkers(
            1, [] {}, [&] { RunOnWorkers(3, helper, caller); });
      } else {
        RunOnWorkers(3, helper, caller);
      }
    } catch (const std::runtime_error&) {
      at_throw = returned.load();
    }
    EXPECT_EQ(at_throw, 3u) << "nested " << nested;
    const Outcome after = RunCounted(3);
    EXPECT_EQ(after.ran, 3u);
  }
}

}  // namespace
