#pragma once
/// Threads kept between parallel calls, so that a call does not pay for starting and ending them.

#include <functional>

namespace zel::detail {

/// Runs helper() on up to `helpers` other threads and caller() on this one, and returns once all
/// of them have returned. The threads are kept for later calls; one call at a time uses them, and
/// a call meanwhile (from another thread, or from inside caller()) starts threads of its own, as
/// does a call asking for more helpers than the kept threads may number. Fewer helpers run when
/// the system starts no more threads (std::system_error); helper() must not throw, and each
/// helper() must return once caller() has returned or unwound (the work they share is done or
/// abandoned). When caller() throws, or the thread ends in it (pthread_exit, pthread_cancel),
/// the call waits for the helpers and passes the exception or the unwinding on. In a child
/// forked from inside caller() the helpers do not exist: the call returns as soon as caller()
/// does, and returns 0; what the helpers had not finished is the caller's to redo. Otherwise
/// returns the number of helpers that ran. Throws std::bad_alloc before anything has run.
unsigned RunOnWorkers(unsigned helpers, const std::function<void()>& helper,
                      const std::function<void()>& caller);

}  // namespace zel::detail
