#pragma once
// Replaces the global allocation functions with ones that count every allocation, so a test can
// show that a routine allocates nothing, and that can be armed to fail one chosen allocation, so a
// test can show what a routine leaves behind when it throws std::bad_alloc part way. Include in
// exactly one source file of a test binary.
//
// The replacements are kept out of line: inlined into a new-expression, GCC would pair the
// built-in operator new with free() and warn.

#include <atomic>
#include <cstdlib>
#include <new>

namespace zel_test {
namespace detail {
inline std::atomic<long> g_allocations{0};
// Allocations still to succeed before the armed failure; negative when disarmed.
inline std::atomic<long> g_failure_countdown{-1};
}  // namespace detail
/// Number of allocations so far in this process.
inline long Allocations() {
  return detail::g_allocations.load(std::memory_order_relaxed);
}

/// While alive, the allocation after the next k throws std::bad_alloc (once; the nothrow forms
/// return null instead); disarmed on destruction.
class AllocationFailure {
 public:
  explicit AllocationFailure(long k) { detail::g_failure_countdown.store(k); }
  ~AllocationFailure() { detail::g_failure_countdown.store(-1); }
  /// True once the armed allocation has been reached (and failed).
  bool fired() const { return detail::g_failure_countdown.load() < 0; }
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;
};

}  // namespace zel_test

[[gnu::noinline]] void* operator new(std::size_t size) {
  zel_test::detail::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (zel_test::detail::g_failure_countdown.load(std::memory_order_relaxed) >= 0 &&
      zel_test::detail::g_failure_countdown.fetch_sub(1, std::memory_order_relaxed) == 0) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  return operator new(size);
}
// The nothrow forms (std::stable_sort's temporary buffer, for one) fail by returning null.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
