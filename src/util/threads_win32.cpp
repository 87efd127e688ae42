/*
 * Builds the wrappers of util/threads.h on Win32 primitives, each kept behind impl_. Condition
 * sleeps on the critical section inside the Mutex it is given, so the two Impl types belong
 * together. A Thread has an impl_ only between a successful start and its join, and that Impl owns
 * both the body and the handle.
 */
#include <windows.h>

#include "util/threads.h"

namespace tw {

struct Mutex::Impl {
  CRITICAL_SECTION section;
};

Mutex::Mutex() : impl_(new Impl) { InitializeCriticalSection(&impl_->section); }
Mutex::~Mutex() { DeleteCriticalSection(&impl_->section); }
void Mutex::lock() { EnterCriticalSection(&impl_->section); }
void Mutex::unlock() { LeaveCriticalSection(&impl_->section); }

struct Condition::Impl {
  CONDITION_VARIABLE variable;
};

Condition::Condition() : impl_(new Impl) { InitializeConditionVariable(&impl_->variable); }
Condition::~Condition() = default;
void Condition::wait(Mutex& m) { SleepConditionVariableCS(&impl_->variable, &m.impl_->section, INFINITE); }
void Condition::notifyAll() { WakeAllConditionVariable(&impl_->variable); }

struct Thread::Impl {
  std::function<void()> body;
  HANDLE handle = nullptr;
};

namespace {

// A new thread's stack is only 4-byte aligned on x86; the code run on it (SSE registers
// spilled by the SHA-256 rounds) needs 16.
__attribute__((force_align_arg_pointer)) DWORD WINAPI threadMain(void* p) {
  // p points at the body inside Thread::Impl. Moving a Thread moves only the pointer to the Impl,
  // so p stays valid.
  static_cast<std::function<void()>*>(p)->operator()();
  return 0;
}

}  // namespace

Thread::Thread() = default;
Thread::~Thread() { join(); }
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
  // Waits for the thread held so far, whose body would otherwise be freed while it runs.
  join();
  impl_ = std::move(other.impl_);
  return *this;
}

bool Thread::start(std::function<void()> body) {
  join();
  std::unique_ptr<Impl> impl(new Impl);
  impl->body = std::move(body);
  // The body lives in impl, whose address stays put until join.
  impl->handle = CreateThread(nullptr, 0, threadMain, &impl->body, 0, nullptr);
  if (!impl->handle) return false;
  impl_ = std::move(impl);
  return true;
}

void Thread::join() {
  if (!impl_) return;
  WaitForSingleObject(impl_->handle, INFINITE);
  // Closed only after the wait; the reset then frees the body, which the thread no longer uses.
  CloseHandle(impl_->handle);
  impl_.reset();
}

unsigned processorCount() {
  DWORD_PTR process = 0, system = 0;
  unsigned n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    // Each step clears the lowest set bit, so n counts the bits: 1011 becomes 1010, 1000, then 0,
    // giving 3.
    for (; process; process &= process - 1) ++n;
  }
  if (n == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    n = info.dwNumberOfProcessors;
  }
  return n ? n : 1;
}

}  // namespace tw
