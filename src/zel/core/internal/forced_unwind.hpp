#pragma once
/// The unwinding that ends a thread (pthread_exit, pthread_cancel), as a type a handler can
/// name. A `catch (...)` must let it pass (rethrow it): glibc aborts the process when it is
/// swallowed. Code that catches everything names it first:
///
///     try { ... } catch (const zel::detail::forced_unwind&) { <undo>; throw; } catch (...) { ... }

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace zel::detail {

#if defined(__GLIBCXX__)
using forced_unwind = abi::__forced_unwind;
#else
/// Never thrown: without libstdc++ a thread's end is not a catchable exception.
struct forced_unwind {};
#endif

}  // namespace zel::detail
