#pragma once
/// The unwinding that ends a thread (pthread_exit, pthread_cancel): a `catch (...)` must let it
/// pass (rethrow it), or glibc aborts the process. on_thread_end() runs code as it passes.

#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

// A handler of the forced unwind binds its reference to no object (the unwinding carries none):
// the null check of the undefined-behaviour sanitizer does not apply there.
#if defined(__GNUC__) || defined(__clang__)
#define ZEL_NO_SANITIZE_NULL __attribute__((no_sanitize("null")))
#else
#define ZEL_NO_SANITIZE_NULL
#endif

namespace zel::detail {

/// Runs body(); when the thread ends inside it, runs on_end() (which must not throw) and lets
/// the unwinding go on. Exceptions of body() pass unchanged.
template <typename Body, typename OnEnd>
ZEL_NO_SANITIZE_NULL void on_thread_end(Body&& body, OnEnd&& on_end) {
#if defined(__GLIBCXX__)
  try {
    std::forward<Body>(body)();
  } catch (abi::__forced_unwind&) {
    std::forward<OnEnd>(on_end)();
    throw;
  }
#else
  (void)on_end;
  std::forward<Body>(body)();
#endif
}

}  // namespace zel::detail
