#include "zel/core/internal/worker_pool.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace zel::detail {

namespace {

// The most threads kept: every core twice over.
unsigned MaxKept() {
  static const unsigned most = 2 * std::max(1u, std::thread::hardware_concurrency());
  return most;
}

// Threads waiting for work. Start() hands them a task for one generation: the first `active_`
// threads run it and count down `running_`; Wait() returns when it is zero. A call holds `busy`
// from Start() to Wait(), and StopThreads() is called with it held.
class Pool {
 public:
  std::mutex busy;

  // Room for every thread up front: a seat never moves while its thread runs.
  Pool() : seats_(MaxKept()) { threads_.reserve(MaxKept()); }

  // Wakes up to `helpers` (<= MaxKept()) threads on task, starting those missing (as many as
  // the system gives); returns how many.
  unsigned Start(unsigned helpers, const std::function<void()>& task) {
    std::unique_lock<std::mutex> lock(m_);
    while (threads_.size() < helpers) {
      // The new thread waits for the generation after the current one. pthread_create, not
      // std::thread: nothing of a thread is on the heap, so a forked child, which has none of
      // these threads, loses no memory with them.
      Seat& seat = seats_[threads_.size()];
      seat = {this, static_cast<unsigned>(threads_.size()), generation_};
      pthread_t thread;
      if (pthread_create(&thread, nullptr, &Pool::Enter, &seat) != 0) break;
      threads_.push_back(thread);
    }
    active_ = std::min(helpers, static_cast<unsigned>(threads_.size()));
    running_ = active_;
    task_ = &task;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    return active_;
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return running_ == 0; });
    task_ = nullptr;
  }

  // Ends and joins the threads; later calls start new ones, unless `forever` (at exit). Called
  // with `busy` held, so no task is running.
  void StopThreads(bool forever) {
    {
      const std::lock_guard<std::mutex> lock(m_);
      stopping_ = true;
      closed_ = closed_ || forever;
    }
    wake_.notify_all();
    for (const pthread_t t : threads_)
      (void)pthread_join(t, nullptr);
    threads_.clear();
    const std::lock_guard<std::mutex> lock(m_);
    stopping_ = false;
  }

  bool closed() {
    const std::lock_guard<std::mutex> lock(m_);
    return closed_;
  }

  // With `busy` held.
  bool has_threads() const { return !threads_.empty(); }

  Pool* next_orphan = nullptr;  // see ForgetPoolInChild

 private:
  struct Seat {
    Pool* pool = nullptr;
    unsigned index = 0;
    std::uint64_t seen = 0;
  };

  static void* Enter(void* seat) {
    const Seat& s = *static_cast<const Seat*>(seat);
    s.pool->Loop(s.index, s.seen);
    return nullptr;
  }

  void Loop(unsigned index, std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen || stopping_; });
      if (stopping_) return;
      seen = generation_;
      if (index >= active_) continue;
      const std::function<void()>* task = task_;
      lock.unlock();
      (*task)();
      lock.lock();
      if (--running_ == 0) done_.notify_one();
    }
  }

  std::mutex m_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<Seat> seats_;
  std::vector<pthread_t> threads_;
  unsigned active_ = 0;
  unsigned running_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  bool closed_ = false;
  const std::function<void()>* task_ = nullptr;
};

std::atomic<Pool*> the_pool{nullptr};
Pool* orphans = nullptr;  // pools of a parent process, whose threads this one does not have

// Before fork(): the threads are ended when no call is using them, so that the child has a pool
// it can use as it is. A call meanwhile leaves them running: the child then starts a pool of its
// own, and the parent's stays reachable (its state is left untouched: its locks may be held).
void StopThreadsBeforeFork() {
  Pool* p = the_pool.load(std::memory_order_acquire);
  if (p == nullptr) return;
  std::unique_lock<std::mutex> busy(p->busy, std::try_to_lock);
  if (busy.owns_lock()) p->StopThreads(false);
}

void ForgetPoolInChild() {
  Pool* p = the_pool.load(std::memory_order_relaxed);
  if (p == nullptr) return;
  if (p->busy.try_lock()) {
    const bool usable = !p->has_threads();
    p->busy.unlock();
    if (usable) return;
  }
  p->next_orphan = orphans;
  orphans = p;
  the_pool.store(nullptr, std::memory_order_relaxed);
}

// At exit the kept threads are ended and joined, unless a call is using them then.
struct CloseAtExit {
  ~CloseAtExit() {
    Pool* p = the_pool.load(std::memory_order_acquire);
    if (p == nullptr) return;
    std::unique_lock<std::mutex> busy(p->busy, std::try_to_lock);
    if (busy.owns_lock()) p->StopThreads(true);
  }
};

Pool& GetPool() {
  static CloseAtExit closer;
  static const bool registered =
      pthread_atfork(StopThreadsBeforeFork, nullptr, ForgetPoolInChild) == 0;
  (void)registered;
  Pool* p = the_pool.load(std::memory_order_acquire);
  if (p != nullptr) return *p;
  auto fresh = std::make_unique<Pool>();
  if (the_pool.compare_exchange_strong(p, fresh.get(), std::memory_order_acq_rel)) {
    return *fresh.release();  // kept for the life of the process
  }
  return *p;  // another thread installed one first
}

// Threads of a parent process that a forked child inherited the handles of, never joined: the
// child has none of them, and their handles may name threads the child starts later.
void Abandon(std::vector<std::thread>&& threads) {
  (void)new std::vector<std::thread>(std::move(threads));
}

// The same on threads started for this call alone.
unsigned RunOnNewThreads(unsigned helpers, const std::function<void()>& helper,
                         const std::function<void()>& caller) {
  const pid_t process = getpid();
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      threads.emplace_back(helper);
    } catch (const std::system_error&) {
      break;  // as many as the system gives
    } catch (const std::bad_alloc&) {
      if (threads.empty()) throw;
      break;  // those running share the work with the caller
    }
  }
  const auto finish = [&] {
    if (getpid() != process) {
      Abandon(std::move(threads));
      return false;
    }
    for (std::thread& t : threads)
      t.join();
    return true;
  };
  try {
    caller();
  } catch (...) {  // the thread's own end (a forced unwind) included: rethrown
    finish();
    throw;
  }
  const auto started = static_cast<unsigned>(threads.size());
  return finish() ? started : 0;
}

}  // namespace

unsigned RunOnWorkers(unsigned helpers, const std::function<void()>& helper,
                      const std::function<void()>& caller) {
  if (helpers == 0) {
    caller();
    return 0;
  }
  if (helpers <= MaxKept()) {
    Pool& pool = GetPool();
    std::unique_lock<std::mutex> busy(pool.busy, std::try_to_lock);
    if (busy.owns_lock() && !pool.closed()) {
      const pid_t process = getpid();
      const unsigned started = pool.Start(helpers, helper);
      // A child forked from caller() has none of the helpers (nor, perhaps, the pool's lock,
      // which one of them may have held): it waits for nothing. ForgetPoolInChild has left
      // this pool to the parent.
      try {
        caller();
      } catch (...) {  // the thread's own end (a forced unwind) included: rethrown
        if (getpid() == process) pool.Wait();
        throw;
      }
      if (getpid() != process) return 0;
      pool.Wait();
      return started;
    }
  }
  return RunOnNewThreads(helpers, helper, caller);
}

}  // namespace zel::detail
