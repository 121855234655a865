// A process forked while the library keeps worker threads has none of them: its calls must
// neither wait for the parent's threads nor take the parent's locks.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "zel/core/internal/worker_pool.hpp"

namespace {

// helpers when every helper ran once, else 0.
unsigned Helpers(unsigned helpers) {
  std::atomic<unsigned> ran{0};
  const unsigned started = zel::detail::RunOnWorkers(
      helpers, [&] { ran.fetch_add(1); }, [] {});
  return started == helpers && ran.load() == helpers ? started : 0;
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
  int status = 0;
  if (child == -1 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

}  // namespace
