/*
 * Builds the wrappers of util/threads.h on the standard library, each keeping its primitive behind
 * impl_. A Thread has an impl_ only between a successful start and its join, which is what running
 * reports.
 */
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "util/threads.h"

namespace tw {

struct Mutex::Impl {
  std::mutex mutex;
};

Mutex::Mutex() : impl_(new Impl) {}
Mutex::~Mutex() = default;
void Mutex::lock() { impl_->mutex.lock(); }
void Mutex::unlock() { impl_->mutex.unlock(); }

struct Condition::Impl {
  // The _any variant, because wait hands it the bare std::mutex and not a std::unique_lock.
  std::condition_variable_any variable;
};

Condition::Condition() : impl_(new Impl) {}
Condition::~Condition() = default;
void Condition::wait(Mutex& m) { impl_->variable.wait(m.impl_->mutex); }
void Condition::notifyAll() { impl_->variable.notify_all(); }

struct Thread::Impl {
  std::thread thread;
};

Thread::Thread() = default;
Thread::~Thread() { join(); }
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
  // The old thread is waited for first: destroying a std::thread that is still joinable ends the
  // program.
  join();
  impl_ = std::move(other.impl_);
  return *this;
}

bool Thread::start(std::function<void()> body) {
  join();
  std::unique_ptr<Impl> impl(new Impl);
  try {
    impl->thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  impl_ = std::move(impl);
  return true;
}

void Thread::join() {
  if (!impl_) return;
  impl_->thread.join();
  impl_.reset();
}

unsigned processorCount() {
  cpu_set_t set;
  // Counts the processors this process is allowed, which can be fewer than the machine has.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

}  // namespace tw
