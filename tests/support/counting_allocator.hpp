#pragma once
// Replaces the global allocation functions with ones that count every allocation, so a test can
// show that a routine allocates nothing. Include in exactly one source file of a test binary.
//
// The replacements are kept out of line: inlined into a new-expression, GCC would pair the
// built-in operator new with free() and warn.

#include <atomic>
#include <cstdlib>
#include <new>

namespace zel_test {
namespace detail {
inline std::atomic<long> g_allocations{0};
}
/// Number of allocations so far in this process.
inline long Allocations() {
  return detail::g_allocations.load(std::memory_order_relaxed);
}
}  // namespace zel_test

[[gnu::noinline]] void* operator new(std::size_t size) {
  zel_test::detail::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  return operator new(size);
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
