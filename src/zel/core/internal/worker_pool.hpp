#pragma once
/// Threads kept between parallel calls, so that a call does not pay for starting and ending them.

#include <functional>

namespace zel::detail {

/// Runs helper() on up to `helpers` other threads and caller() on this one, and returns once all
/// of them have returned. The threads are kept for later calls; one call at a time uses them, and
/// a call meanwhile (from another thread, or from inside caller()) starts threads of its own, as
/// does a call asking for more helpers than the kept threads may number. Fewer helpers run when
/// the system starts no more threads (std::system_error); helper() and caller() must not throw,
/// and each helper() must return once caller() has (the work they share is done). Returns the
/// number of helpers that ran. Throws std::bad_alloc before anything has run.
unsigned RunOnWorkers(unsigned helpers, const std::function<void()>& helper,
                      const std::function<void()>& caller);

}  // namespace zel::detail
