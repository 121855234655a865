// The choice of instruction set: the widest the processor has, ZEL_SIMD naming a narrower one
// (checked in child processes of this binary), and forcing from the internal API.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/valgrind.hpp"
#include "zel/core/internal/simd.hpp"

extern char** environ;

namespace {

using zel::detail::SimdPath;

const SimdPath kPaths[] = {SimdPath::sse2, SimdPath::avx2, SimdPath::avx512};

SimdPath Widest() {
  SimdPath w = SimdPath::sse2;
  for (const SimdPath p : kPaths)
    if (zel::detail::simd_supported(p)) w = p;
  return w;
}

// Runs this binary's SimdPathChild test with ZEL_SIMD=value, expecting the path `expect`; returns
// the child's exit status, kChildAgreed when the child ran and saw that path.
constexpr int kChildAgreed = 42;

int RunChild(const std::string& value, const std::string& expect) {
  std::vector<std::string> env = {"ZEL_SIMD=" + value, "ZEL_SIMD_EXPECT=" + expect};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string s(*e);
    if (s.rfind("ZEL_SIMD", 0) != 0) env.push_back(s);
  }
  std::vector<char*> envp;
  for (auto& s : env)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=SimdPathChild.ReportsThePathInForce";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SimdPath, TheWidestSupportedPathIsInForceByDefault) {
  if (std::getenv("ZEL_SIMD") != nullptr) GTEST_SKIP() << "ZEL_SIMD is set for this run";
  EXPECT_TRUE(zel::detail::simd_supported(SimdPath::sse2));
  EXPECT_EQ(zel::detail::simd_path(), Widest());
}

TEST(SimdPath, NamesParseBackAndOtherTextIsRefused) {
  for (const SimdPath p : kPaths) {
    SimdPath q = SimdPath::sse2;
    ASSERT_TRUE(zel::detail::parse_simd_path(zel::detail::simd_path_name(p), q));
    EXPECT_EQ(q, p);
  }
  SimdPath q = SimdPath::avx2;
  for (const char* bad : {"", "AVX2", "avx", "avx512 ", "sse4", "avx2,avx512"})
    EXPECT_FALSE(zel::detail::parse_simd_path(bad, q)) << bad;
  EXPECT_EQ(q, SimdPath::avx2);
}

// ZEL_SIMD forces each supported path; an unsupported or unknown name leaves the widest.
TEST(SimdPath, TheEnvironmentVariableForcesAPathTheProcessorHas) {
  // The children run outside valgrind, whose processor lacks AVX-512 where the real one has it.
  if (zel_test::UnderValgrind()) GTEST_SKIP() << "children see another processor than valgrind's";
  const std::string widest(zel::detail::simd_path_name(Widest()));
  for (const SimdPath p : kPaths) {
    const std::string name(zel::detail::simd_path_name(p));
    const std::string expect = zel::detail::simd_supported(p) ? name : widest;
    EXPECT_EQ(RunChild(name, expect), kChildAgreed) << "ZEL_SIMD=" << name;
  }
  EXPECT_EQ(RunChild("avx1024", widest), kChildAgreed);
  EXPECT_EQ(RunChild("", widest), kChildAgreed);
}

TEST(SimdPath, ForcingChangesThePathOnlyToASupportedOne) {
  const SimdPath before = zel::detail::simd_path();
  for (const SimdPath p : kPaths) {
    const bool ok = zel::detail::force_simd_path(p);
    EXPECT_EQ(ok, zel::detail::simd_supported(p));
    if (ok) {
      EXPECT_EQ(zel::detail::simd_path(), p);
    }
  }
  ASSERT_TRUE(zel::detail::force_simd_path(before));
  EXPECT_EQ(zel::detail::simd_path(), before);
}

// Run only as the child of the test above.
TEST(SimdPathChild, ReportsThePathInForce) {
  const char* expect = std::getenv("ZEL_SIMD_EXPECT");
  if (expect == nullptr) GTEST_SKIP() << "runs as a child process only";
  const std::string seen(zel::detail::simd_path_name(zel::detail::simd_path()));
  ASSERT_EQ(seen, expect);
  std::_Exit(kChildAgreed);  // tells the parent that this test ran and agreed
}

}  // namespace
